#include "check/Gallery.h"

#include <algorithm>
#include <cmath>

namespace check
{
namespace
{
constexpr int panelWidth = 320, panelHeight = 240;
constexpr int axisWidth = 44, gap = 10, headerHeight = 50, footerHeight = 20;
constexpr double shownSeconds = 3.5;
constexpr double lowestHz = 30.0, highestHz = 20000.0;
constexpr double rangeDb = 80.0;
constexpr int frameSize = 8192; // 5.9 Hz bins: C2's partials stay apart

double rowFrequency (double y) // y from the top, may be fractional
{
    return lowestHz * std::pow (highestHz / lowestHz, ((double) panelHeight - 1.0 - y) / ((double) panelHeight - 1.0));
}

double rowOf (double frequency)
{
    return (double) panelHeight - 1.0 - std::log (frequency / lowestHz) / std::log (highestHz / lowestHz) * ((double) panelHeight - 1.0);
}

// Dark to bright through violet, red and orange; readable in print as grey.
juce::Colour heat (double t)
{
    static const juce::Colour stops[] { juce::Colour (0, 0, 4), juce::Colour (40, 11, 84), juce::Colour (101, 21, 110),
                                        juce::Colour (159, 42, 99), juce::Colour (212, 72, 66), juce::Colour (245, 125, 21),
                                        juce::Colour (250, 193, 39), juce::Colour (252, 255, 164) };
    constexpr int last = (int) std::size (stops) - 1;
    t = juce::jlimit (0.0, 1.0, t) * last;
    const int i = std::min ((int) t, last - 1);
    return stops[i].interpolatedWith (stops[i + 1], (float) (t - i));
}

using Columns = std::vector<std::vector<double>>;

// Power per pixel of the take's spectrogram, column by column.
Columns spectrogram (const Take& take)
{
    const auto& audio = take.audio;
    Columns columns ((size_t) panelWidth);
    std::vector<std::complex<double>> x ((size_t) frameSize);
    for (int c = 0; c < panelWidth; ++c)
    {
        const int centre = (int) ((c + 0.5) / panelWidth * shownSeconds * sampleRate);
        const int start = centre - frameSize / 2;
        for (int i = 0; i < frameSize; ++i)
        {
            const int at = start + i;
            double s = 0.0;
            if (at >= 0 && at < audio.getNumSamples())
                s = 0.5 * ((double) audio.getSample (0, at) + audio.getSample (1, at));
            const double w = 0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * i / frameSize);
            x[(size_t) i] = std::isfinite (s) ? w * s : 0.0;
        }
        fft (x);
        auto& column = columns[(size_t) c];
        column.resize ((size_t) panelHeight);
        const double binHz = sampleRate / frameSize;
        for (int y = 0; y < panelHeight; ++y)
        {
            // The strongest bin within the row, so that thin partials stay visible.
            const auto lo = (size_t) std::max (1.0, std::floor (rowFrequency (y + 0.5) / binHz));
            const auto hi = (size_t) std::max ((double) lo, std::ceil (rowFrequency (y - 0.5) / binHz));
            double p = 0.0;
            for (size_t k = lo; k <= hi && k < (size_t) frameSize / 2; ++k)
                p = std::max (p, std::norm (x[k]));
            column[(size_t) y] = p;
        }
    }
    return columns;
}

double loudestOf (const Columns& columns)
{
    double loudest = 1.0e-20;
    for (const auto& column : columns)
        for (double p : column)
            loudest = std::max (loudest, p);
    return loudest;
}

void drawSpectrogram (juce::Image& image, int left, int top, const Columns& columns, double loudest)
{
    juce::Image::BitmapData pixels (image, left, top, panelWidth, panelHeight, juce::Image::BitmapData::writeOnly);
    for (int c = 0; c < panelWidth; ++c)
        for (int y = 0; y < panelHeight; ++y)
        {
            const double db = toDb (columns[(size_t) c][(size_t) y] / loudest);
            pixels.setPixelColour (c, y, heat (1.0 + db / rangeDb));
        }
}

juce::String fixed (double v, int places)
{
    if (std::isnan (v))
        return "-";
    return places > 0 ? juce::String (v, places) : juce::String (juce::roundToInt (v));
}

juce::String html (const juce::String& text)
{
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}
} // namespace

juce::String galleryImageName (const PresetFile& preset) { return preset.file.getFileNameWithoutExtension() + ".png"; }

juce::Image spectrogramSheet (const PresetFile& preset, const std::array<Take, 3>& notes, const PresetFigures& figures)
{
    const int width = axisWidth + 3 * panelWidth + 2 * gap + gap;
    const int height = headerHeight + panelHeight + footerHeight;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (24, 24, 28));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (preset.category + " / " + preset.name, axisWidth, 4, width - axisWidth, 22, juce::Justification::centredLeft);
    g.setFont (juce::Font (12.5f));
    g.setColour (juce::Colour (200, 200, 210));
    juce::String line;
    line << "loudness C2 " << fixed (figures.notes[0].loudness, 1) << "  C4 " << fixed (figures.notes[1].loudness, 1) << "  C6 "
         << fixed (figures.notes[2].loudness, 1) << "   decay -40 dB " << (std::isnan (figures.decay40) ? juce::String ("> 8") : fixed (figures.decay40, 2))
         << " s   noise " << fixed (figures.noiseShare, 2) << "   movement " << fixed (figures.movement, 1) << " dB   width "
         << fixed (figures.widthDb(), 0) << " dB   chord peak " << fixed (figures.chordPeak, 2);
    g.drawText (line, axisWidth, 27, width - axisWidth, 18, juce::Justification::centredLeft);

    // One scale for the three notes, so that their levels compare too.
    std::array<Columns, 3> columns;
    double loudest = 1.0e-20;
    for (size_t n = 0; n < 3; ++n)
    {
        columns[n] = spectrogram (notes[n]);
        loudest = std::max (loudest, loudestOf (columns[n]));
    }

    const float dashes[] { 4.0f, 4.0f };
    for (int n = 0; n < 3; ++n)
    {
        const int left = axisWidth + n * (panelWidth + gap), top = headerHeight;
        drawSpectrogram (image, left, top, columns[(size_t) n], loudest);

        g.setColour (juce::Colours::white.withAlpha (0.35f));
        for (double f : { 100.0, 1000.0, 10000.0 })
            g.drawHorizontalLine ((int) rowOf (f) + top, (float) left, (float) (left + panelWidth));
        const float release = (float) left + (float) (notes[(size_t) n].releaseSample / sampleRate / shownSeconds * panelWidth);
        g.drawDashedLine ({ release, (float) top, release, (float) (top + panelHeight) }, dashes, 2, 1.0f);
        g.setColour (juce::Colours::cyan.withAlpha (0.5f));
        const float limitRow = (float) (rowOf (resonatorLimit * sampleRate) + top);
        g.drawDashedLine ({ (float) left, limitRow, (float) (left + panelWidth), limitRow }, dashes, 2, 1.0f);
        // The played note on the left edge.
        g.setColour (juce::Colours::lime);
        const int noteRow = (int) rowOf (noteFrequency (noteNumbers[(size_t) n])) + top;
        g.fillRect (left, noteRow - 1, 6, 3);

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (noteNames[(size_t) n], left + 8, top + 4, 60, 18, juce::Justification::centredLeft);
        g.setFont (juce::Font (11.0f));
        g.setColour (juce::Colour (170, 170, 180));
        for (double s : { 0.0, 1.0, 2.0, 3.0 })
            g.drawText (juce::String ((int) s) + " s", left + (int) (s / shownSeconds * panelWidth), top + panelHeight + 2, 40, 14,
                        juce::Justification::centredLeft);
    }
    g.setFont (juce::Font (11.0f));
    g.setColour (juce::Colour (170, 170, 180));
    for (auto [f, label] : { std::pair<double, const char*> { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } })
        g.drawText (label, 0, headerHeight + (int) rowOf (f) - 7, axisWidth - 6, 14, juce::Justification::centredRight);
    g.drawText ("Hz", 0, headerHeight + panelHeight - 14, axisWidth - 6, 14, juce::Justification::centredRight);
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, out))
            return false;
        out.flush();
        if (! out.getStatus().wasOk())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool writeGalleryIndex (const juce::File& folder, const std::vector<Result>& results, const SetFigures& set)
{
    juce::String page;
    page << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vorlin V2 presets</title>\n"
            "<style>body{background:#18181c;color:#ddd;font-family:sans-serif;margin:2em}"
            "table{border-collapse:collapse;margin-bottom:2em}td,th{padding:4px 8px;border-bottom:1px solid #333;"
            "vertical-align:top;text-align:right;font-size:13px}td.name,th.name{text-align:left}"
            "img{display:block;width:520px}.fail{color:#f77;text-align:left;max-width:22em}a{color:#9cf}</style></head><body>\n"
            "<h1>Vorlin V2 presets</h1>\n<p>Spectrograms of C2, C4 and C6 as heard (velocity 100, held 1.5 s, 48 kHz), "
            "80 dB from black to yellow on one scale for the three notes of a preset, 30 Hz to 20 kHz on a logarithmic "
            "scale; the green mark is the played note, the "
            "dashed cyan line the resonators' upper limit. Loudness: K-weighted loudest 400 ms. Set median at C4 "
         << fixed (set.medianC4, 1) << "; set balance " << fixed (set.balanceDb, 2) << " dB.</p>\n";

    juce::StringArray categories;
    for (const auto& r : results)
        categories.addIfNotAlreadyThere (r.preset.category);
    for (const auto& category : categories)
    {
        page << "<h2>" << html (category) << "</h2>\n<table><tr><th class=\"name\">preset</th><th>C2</th><th>C4</th><th>C6</th>"
                "<th>pitch cents<br>C2 C4 C6</th><th>chord<br>peak</th><th>decay<br>-40 dB</th><th>sustain</th><th>noise</th>"
                "<th>movement</th><th>width</th><th>balance</th><th class=\"name\">closest</th><th class=\"name\">fails</th></tr>\n";
        for (const auto& r : results)
        {
            if (r.preset.category != category)
                continue;
            const auto& f = r.figures;
            const auto image = juce::URL::addEscapeChars (galleryImageName (r.preset), false);
            juce::String cents;
            for (size_t n = 0; n < 3; ++n)
                cents << (n > 0 ? " " : "")
                      << (f.dry[n].lowPartial.db > -200.0 ? fixed (centsBetween (f.dry[n].lowPartial.frequency, noteFrequency (noteNumbers[n])), 0) : "-");
            juce::StringArray fails;
            for (const auto& failure : r.failures)
                fails.add (html (failure.text));
            page << "<tr><td class=\"name\"><a href=\"" << image << "\"><img src=\"" << image << "\" alt=\"\"></a>" << html (r.preset.name)
                 << "</td><td>" << fixed (f.notes[0].loudness, 1) << "</td><td>" << fixed (f.notes[1].loudness, 1) << "</td><td>"
                 << fixed (f.notes[2].loudness, 1) << "</td><td>" << cents << "</td><td>" << fixed (f.chordPeak, 2) << "</td><td>"
                 << (std::isnan (f.decay40) ? juce::String ("&gt; 8") : fixed (f.decay40, 2)) << "</td><td>" << fixed (f.sustainDb, 1)
                 << "</td><td>" << fixed (f.noiseShare, 2) << "</td><td>" << fixed (f.movement, 1) << "</td><td>" << fixed (f.widthDb(), 0)
                 << "</td><td>" << fixed (f.balanceDb(), 1) << "</td><td class=\"name\">"
                 << (r.nearest >= 0 ? html (results[(size_t) r.nearest].preset.title()) + " " + fixed (r.nearestDistance, 1) : juce::String())
                 << "</td><td class=\"fail\">" << fails.joinIntoString ("<br>") << "</td></tr>\n";
        }
        page << "</table>\n";
    }
    page << "</body></html>\n";

    const auto file = folder.getChildFile ("index.html");
    juce::TemporaryFile temp (file);
    return temp.getFile().replaceWithText (page, false, false, "\n") && temp.overwriteTargetFileWithTemporary();
}
} // namespace check
