ardour {
	["type"]    = "dsp",
	name        = "Vorlin Check Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Halvoric Audio",
	description = [[Plays the notes of tools/ardour-check.sh at fixed places on the timeline while the transport rolls (a MIDI region's part, sample-exact).]]
}

-- { start sample, end sample, note, velocity } at 48 kHz; the same notes as
-- the check's MIDI file for vorlin-render.
NOTES = {
	{ 48000,  96000, 36, 100 },
	{ 120000, 168000, 60, 100 },
	{ 192000, 240000, 69, 100 },
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 }, }
end

function dsp_run (_, _, n_samples)
	local cnt = 1
	local function tx (offset, data)
		midiout[cnt] = {}
		midiout[cnt]["time"] = offset + 1 -- event times count from 1
		midiout[cnt]["data"] = data
		cnt = cnt + 1
	end
	if not Session:transport_rolling () then
		return
	end
	local pos = Session:transport_sample ()
	for _, n in ipairs (NOTES) do
		if n[1] >= pos and n[1] < pos + n_samples then
			tx (n[1] - pos, { 0x90, n[3], n[4] })
		end
		if n[2] >= pos and n[2] < pos + n_samples then
			tx (n[2] - pos, { 0x80, n[3], 0 })
		end
	end
end
