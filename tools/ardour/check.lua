-- Drives Ardour 7 headless (ardour7-lua) through what a user does with the
-- instrument; run by tools/ardour-check.sh, which reads the lines it prints:
--   "CHECK <name> ok|FAIL <detail>" and "INFO <text>".
-- Environment: VORLIN_FORMAT (LV2 or VST3), VORLIN_WORK (scratch folder),
-- VORLIN_PHASE (create: session, export, presets, automation, save;
-- reopen: load the saved session, read the values back, export again).

local fmt = os.getenv ("VORLIN_FORMAT")
local work = os.getenv ("VORLIN_WORK")
local phase = os.getenv ("VORLIN_PHASE")
local ptype = fmt == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local folder = work .. "/session-" .. fmt
local rate = 48000

-- What these read of an LV2 plug-in is the value Ardour keeps in its own
-- control for a patch parameter, which no reply of the plug-in reaches.
local control_checks = { ["values-in-range"] = true, ["values-at-default"] = true, ["limiter-on"] = true,
                         ["host-preset-values"] = true, ["reopen-values"] = true }

local function check (name, ok, detail)
	if fmt == "LV2" and control_checks[name] and not ok then
		detail = (detail and (detail .. " ") or "") .. "[Ardour's own copy of an LV2 patch parameter]"
	end
	print (string.format ("CHECK %s-%s %s%s", fmt, name, ok and "ok" or "FAIL", detail and (" " .. detail) or ""))
	io.stdout:flush ()
end

local function info (text)
	print ("INFO " .. fmt .. " " .. text)
	io.stdout:flush ()
end

local function wait (ms)
	ARDOUR.LuaAPI.usleep (ms * 1000)
end

local function start_engine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend and not backend:isnil (), "no dummy backend")
	backend:set_device_name ("Silence")
	backend:set_sample_rate (rate)
	backend:set_buffer_size (512)
	assert (AudioEngine:start (false) == 0, "the engine did not start")
end

-- The instrument's controls as Ardour holds them: VST3 parameters, and LV2
-- patch properties, which Ardour keeps by URID and does not list among the
-- automatable parameters (so the URIDs are tried in turn).
-- PluginPropertyAutomation, the one after PluginAutomation (7.3 binds no name for it).
local property_type = ARDOUR.AutomationType.PluginPropertyAutomation or (ARDOUR.AutomationType.PluginAutomation + 1)

local function controls (insert)
	local list = {}
	local auto = insert:to_automatable ()
	local function add (p)
		local ac = auto:automation_control (p, false)
		if ac and not ac:isnil () then
			local d = ac:desc ()
			table.insert (list, { param = p, ac = ac, label = d.label, lower = d.lower, upper = d.upper,
			                      normal = d.normal, toggled = d.toggled, integer = d.integer_step })
		end
	end
	if fmt == "LV2" then
		for id = 1, 20000 do
			add (Evoral.Parameter (property_type, 0, id))
		end
	else
		for p in auto:all_automatable_params ():iter () do
			if p:type () == ARDOUR.AutomationType.PluginAutomation then add (p) end
		end
	end
	return list
end

local function find (list, label)
	for _, c in ipairs (list) do
		if c.label == label then return c end
	end
	return nil
end

local function export (name)
	local e = Session:simple_export ()
	e:set_name (name)
	e:set_folder (work)
	e:set_range (0, 8 * rate)
	e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348") -- WAV at the session's rate
	local ok = e:check_outputs () and e:run_export ()
	check ("export-" .. name, ok)
end

local function the_instrument (track)
	for i = 0, 4 do
		local proc = track:nth_plugin (i)
		if proc:isnil () then break end
		local pi = proc:to_insert ()
		if not pi:isnil () and pi:plugin (0):name () == "Vorlin V2" then
			return pi, pi:plugin (0)
		end
	end
	return nil, nil
end

local function write_values (file, list)
	local f = io.open (file, "w")
	for _, c in ipairs (list) do
		f:write (string.format ("%s\t%.9g\n", c.label, c.ac:get_value ()))
	end
	f:close ()
end

local function read_values (file)
	local values = {}
	for line in io.lines (file) do
		local label, value = line:match ("^(.*)\t(.*)$")
		values[label] = tonumber (value)
	end
	return values
end

start_engine ()

if phase == "create" then
	create_session (folder, "check", rate)
	assert (Session, "no session")
	wait (500)

	-- Scan: the plug-in, an instrument with no audio input and two outputs.
	local plugin_info = nil
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.name == "Vorlin V2" and p.type == ptype then plugin_info = p end
	end
	check ("scan", plugin_info ~= nil)
	if not plugin_info then return end
	check ("instrument", plugin_info:is_instrument ())
	check ("io", plugin_info.n_inputs:n_audio () == 0 and plugin_info.n_outputs:n_audio () == 2,
	       string.format ("%d in, %d out", plugin_info.n_inputs:n_audio (), plugin_info.n_outputs:n_audio ()))

	local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	                                   false, plugin_info, nil, nil, 1, "Vorlin", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tl:front ()
	local notes = ARDOUR.LuaAPI.new_luaproc (Session, "Vorlin Check Notes")
	check ("notes-processor", not notes:isnil ())
	track:add_processor_by_index (notes, 0, nil, true)
	local insert, plugin = the_instrument (track)
	check ("instantiate", insert ~= nil)
	if not insert then return end
	wait (500)

	-- The host's preset list: those of the plug-in (VST3 programs, LV2
	-- bundle presets) and the host's own user presets.
	local factory, user = 0, 0
	for pset in plugin_info:get_presets (false):iter () do
		if pset.user then user = user + 1 else factory = factory + 1 end
	end
	if fmt == "VST3" then
		-- Ardour lists a VST3's programs from the instance only, as VST3-P:<id>:<index>.
		factory = 0
		while true do
			local pr = plugin:preset_by_uri (string.format ("VST3-P:%s:%04d", plugin_info.unique_id, factory))
			if not pr or not pr.valid then break end
			factory = factory + 1
		end
	end
	local expected = tonumber (os.getenv ("VORLIN_FACTORY_COUNT"))
	check ("preset-list", factory >= expected,
	       string.format ("%d listed from the plug-in, %d user presets of the host (factory presets: %d)", factory, user, expected))

	-- Values right from the first moment: every control at its default,
	-- inside its range; switches drawn as switches.
	local list = controls (insert)
	local outside, off_default, toggles = 0, 0, 0
	local first_off = nil
	for _, c in ipairs (list) do
		local v = c.ac:get_value ()
		if v < c.lower - 1e-6 or v > c.upper + 1e-6 then outside = outside + 1 end
		if math.abs (v - c.normal) > 1e-4 * math.max (1, math.abs (c.upper - c.lower)) then
			off_default = off_default + 1
			first_off = first_off or string.format ("%s=%g (default %g)", c.label, v, c.normal)
		end
		if c.toggled then toggles = toggles + 1 end
	end
	info (string.format ("%d controls, %d outside their range, %d away from their default, %d switches", #list, outside, off_default, toggles))
	check ("controls", #list >= 255, #list .. " controls")
	check ("values-in-range", outside == 0, outside .. " outside")
	check ("values-at-default", off_default == 0, first_off)
	local limiter = find (list, "Safety Limiter")
	check ("limiter-on", limiter ~= nil and limiter.ac:get_value () > 0.5 and limiter.toggled)
	if fmt == "LV2" then
		check ("switches", toggles == tonumber (os.getenv ("VORLIN_SWITCH_COUNT")), toggles .. " switches")
	end

	-- The notes, exported with the default sound.
	export ("plain")

	-- A factory preset from the host's list.
	local factory_label = os.getenv ("VORLIN_FACTORY_LABEL")
	local pr = plugin:preset_by_label (factory_label)
	check ("factory-preset-listed", pr ~= nil and pr.valid, factory_label)
	if pr and pr.valid then
		check ("factory-preset-load", plugin:load_preset (pr))
		wait (300)
		local changed = 0
		for _, c in ipairs (controls (insert)) do
			if math.abs (c.ac:get_value () - c.normal) > 1e-4 * math.max (1, math.abs (c.upper - c.lower)) then changed = changed + 1 end
		end
		check ("factory-preset-values", changed > 10, changed .. " controls away from their defaults")
	end
	Session:save_state ("factory", false, false, false, false, false)

	-- A user preset from our preset folder (VST3 lists it as a program).
	local user_label = os.getenv ("VORLIN_USER_LABEL")
	if fmt == "VST3" then
		local upr = plugin:preset_by_label (user_label)
		check ("user-folder-preset-listed", upr ~= nil and upr.valid, user_label)
		if upr and upr.valid then
			check ("user-folder-preset-load", plugin:load_preset (upr))
			wait (300)
			Session:save_state ("userfolder", false, false, false, false, false)
		end
	end

	-- A user preset saved in the host, a change, and the preset loaded back:
	-- the load that once never returned in Ardour 7.3.
	local level = find (controls (insert), "Master Level")
	local saved_level = level.ac:get_value ()
	local host_preset = plugin:save_preset ("Vorlin Check")
	check ("host-preset-save", host_preset ~= nil and host_preset ~= "")
	level.ac:set_value (level.lower + 0.25 * (level.upper - level.lower), PBD.GroupControlDisposition.NoGroup)
	wait (200)
	local hpr = plugin:preset_by_label ("Vorlin Check")
	check ("host-preset-listed", hpr ~= nil and hpr.valid)
	if hpr and hpr.valid then
		check ("host-preset-load", plugin:load_preset (hpr))
		wait (300)
		local back = level.ac:get_value ()
		check ("host-preset-values", math.abs (back - saved_level) < 1e-4 * (level.upper - level.lower),
		       string.format ("Master Level %g, saved %g", back, saved_level))
	end

	-- Back to the default sound, then a few values moved for the reopen.
	for _, c in ipairs (controls (insert)) do
		c.ac:set_value (c.normal, PBD.GroupControlDisposition.NoGroup)
	end
	local moved = { "Delay Mix", "Vibrato Rate", "Safety Limiter" }
	for _, label in ipairs (moved) do
		local c = find (controls (insert), label)
		if c then
			local v = c.toggled and (c.normal > 0.5 and 0 or 1) or (c.lower + 0.3 * (c.upper - c.lower))
			if c.integer then v = math.floor (v + 0.5) end
			c.ac:set_value (v, PBD.GroupControlDisposition.NoGroup)
		end
	end
	wait (300)
	write_values (work .. "/values-" .. fmt .. ".txt", controls (insert))
	for _, c in ipairs (controls (insert)) do
		c.ac:set_value (c.normal, PBD.GroupControlDisposition.NoGroup)
	end
	wait (200)

	-- Automation: Master Level to its lowest from 3.5 s on; the third note
	-- (at 4 s) must fall silent while the first two sound as before.
	local ml = find (controls (insert), "Master Level")
	local al = ml.ac:alist ()
	local cl = al:list ()
	cl:add (Temporal.timepos_t (0), ml.normal, false, true)
	cl:add (Temporal.timepos_t (math.floor (3.4 * rate)), ml.normal, false, true)
	cl:add (Temporal.timepos_t (math.floor (3.5 * rate)), ml.lower, false, true)
	ml.ac:set_automation_state (ARDOUR.AutoState.Play)
	export ("automated")
	ml.ac:set_automation_state (ARDOUR.AutoState.Off)
	cl:clear_list ()

	-- The values moved above, saved with the session.
	local values = read_values (work .. "/values-" .. fmt .. ".txt")
	for _, c in ipairs (controls (insert)) do
		if values[c.label] then c.ac:set_value (values[c.label], PBD.GroupControlDisposition.NoGroup) end
	end
	wait (300)
	check ("save", Session:save_state ("", false, false, false, false, false) == 0)
	print ("DONE")
	io.stdout:flush ()
	close_session ()
else
	local s = load_session (folder, "check")
	check ("reopen", s ~= nil)
	if not Session then return end
	wait (500)
	local track = Session:route_by_name ("Vorlin"):to_track ()
	local insert = the_instrument (track)
	check ("reopen-instrument", insert ~= nil)
	if not insert then return end
	local values = read_values (work .. "/values-" .. fmt .. ".txt")
	local wrong, first = 0, nil
	local list = controls (insert)
	for _, c in ipairs (list) do
		local want = values[c.label]
		if want and math.abs (c.ac:get_value () - want) > 1e-4 * math.max (1, math.abs (c.upper - c.lower)) then
			wrong = wrong + 1
			first = first or string.format ("%s=%g, saved %g", c.label, c.ac:get_value (), want)
		end
	end
	check ("reopen-values", wrong == 0 and #list >= 255, first or (#list .. " controls as saved"))
	print ("DONE")
	io.stdout:flush ()
	close_session ()
end

AudioEngine:stop (false)
