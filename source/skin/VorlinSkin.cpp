/*
 * Loads, saves and queries the per-user skin. load() reads the user file through PlainJson's
 * pre-check and JUCE's parser, and uses the embedded default when the file is absent or rejected.
 * A rejected file sets rejectedFileInPlace, and the next save() moves that file to a backup before
 * writing. Numbers from JSON pass through saturating conversions (parseInt64, toInt64) and clamps,
 * so no input yields an undefined cast. Theme changes rebuild the palette from SkinThemes and save
 * at once.
 */
#include "skin/VorlinSkin.h"

#include "BinaryData.h"
#include "presets/UserFile.h"
#include "skin/PlainJson.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Matched byte for byte with strcmp against each embedded resource's original file name.
const char* const embeddedFileName = "VorlinSkin.json";

// Uses HOME when it is set and not empty, otherwise the passwd entry's directory. A relative value
// is joined to the working directory: HOME="u" with cwd "/tmp" gives "/tmp/u". Trailing slashes
// are dropped: "/home/u/" gives "/home/u".
juce::String homeFolder()
{
    juce::String home;
    const char* env = std::getenv ("HOME");
    if (env != nullptr && *env != 0)
        home = juce::String::fromUTF8 (env);
    else if (const passwd* pw = getpwuid (getuid()); pw != nullptr && pw->pw_dir != nullptr)
        home = juce::String::fromUTF8 (pw->pw_dir);

    // Built by hand: juce::File would expand a leading "~" through HOME again.
    if (home.startsWithChar ('/'))
        return home.trimCharactersAtEnd ("/");
    if (home.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + home.trimCharactersAtEnd ("/");
    return {};
}

// Leading whitespace, a sign and digits, as JUCE reads a number from
// text, but saturating: JUCE's own reader negates the int64 minimum.
juce::int64 parseInt64 (const juce::String& text)
{
    auto s = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *s == '-';
    if (negative || *s == '+')
        ++s;
    // The limit is one larger for negatives, because the int64 minimum has no positive
    // counterpart.
    juce::uint64 magnitude = 0;
    const juce::uint64 limit = negative ? (juce::uint64) std::numeric_limits<juce::int64>::max() + 1
                                        : (juce::uint64) std::numeric_limits<juce::int64>::max();
    for (; *s >= '0' && *s <= '9'; ++s)
    {
        const auto digit = (juce::uint64) (*s - '0');
        // This test is true exactly when magnitude*10+digit would pass limit, and the product is
        // never formed. Once saturated, the value stays at limit. For "9223372036854775808", the
        // last digit finds 922337203685477580 > 922337203685477579, so the result is the int64
        // maximum.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (! negative)
        return (juce::int64) magnitude;
    // For "-9223372036854775808", magnitude reaches exactly 2^63, the limit, and the result is the
    // int64 minimum without negating an out-of-range value.
    return magnitude == limit ? std::numeric_limits<juce::int64>::min() : -(juce::int64) magnitude;
}

// JSON numbers arrive as int, int64 or double (any size, infinities
// included); a C++ cast of a double out of range is undefined, so every
// value goes through here.
juce::int64 toInt64 (const juce::var& v)
{
    // A bool converts to 0 or 1.
    if (v.isInt() || v.isInt64() || v.isBool())
        return static_cast<juce::int64> (v);
    if (v.isDouble())
    {
        const double d = static_cast<double> (v);
        // 9.2e18 is below 2^63 (about 9.223e18), so every double strictly between the bounds
        // converts to int64 with defined behaviour. Both infinities land in the saturating
        // branches.
        constexpr double limit = 9.2e18;   // inside the int64 range
        if (std::isnan (d))
            return 0;
        if (d >= limit)
            return std::numeric_limits<juce::int64>::max();
        if (d <= -limit)
            return std::numeric_limits<juce::int64>::min();
        return (juce::int64) d;
    }
    // Leading digits only: "12px" gives 12, and "abc" gives 0.
    if (v.isString())
        return parseInt64 (v.toString());
    // Void (a missing member), objects and arrays give 0. A file with no "version" therefore fails
    // the version check in read.
    return 0;
}

int readClamped (const juce::var& v, int low, int high)
{
    // The value is clamped in int64 before narrowing, so the int cast cannot overflow.
    return (int) juce::jlimit<juce::int64> (low, high, toInt64 (v));
}

int readCanvasSize (const juce::var& v)
{
    const auto n = toInt64 (v);
    // Examples: -5 or 0 gives 0 ("not set"), and 10000 gives 8192.
    return n < 1 ? 0 : (int) juce::jmin<juce::int64> (n, VorlinSkin::maxCanvasSize);
}

// `target` (a regular file, links already followed) moved to the first free
// "<name>.bak", "<name>.bak.2", ... beside it. Never replaces a backup.
bool moveAside (const juce::File& target)
{
    const auto path = target.getFullPathName().toStdString();
    // Tries ".bak" and then ".bak.2" through ".bak.100". When all 100 names exist, it returns
    // false and save writes nothing.
    for (int n = 1; n <= 100; ++n)
    {
        const auto backup = target.getSiblingFile (target.getFileName() + ".bak" + (n == 1 ? juce::String() : "." + juce::String (n)))
                                .getFullPathName()
                                .toStdString();
        // A hard link fails when the name is taken, where rename would not.
        if (::link (path.c_str(), backup.c_str()) == 0)
            return ::unlink (path.c_str()) == 0;
        // The name is taken, so the next number is tried.
        if (errno == EEXIST)
            continue;
        // A file system without hard links: check, then rename.
        struct stat st {};
        // Any existing entry, even a dangling symlink, counts as taken, because lstat does not
        // follow links.
        if (::lstat (backup.c_str(), &st) == 0)
            continue;
        return ::rename (path.c_str(), backup.c_str()) == 0;
    }
    return false;
}
} // namespace

void VorlinSkin::load()
{
    const auto file = skinFile();
    if (file.exists())
    {
        // When read fails, it leaves every field untouched, so the embedded default below still
        // loads onto a clean skin.
        if (const auto bytes = UserFile::read (file); bytes && read (bytes->getData(), bytes->getSize()))
        {
            // A valid file clears a rejection from an earlier load, so a later save no longer
            // moves the file aside.
            rejectedFileInPlace = false;
            return;
        }
        rejectedFileInPlace = true;
    }

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (BinaryData::originalFilenames[i], embeddedFileName) != 0)
            continue;
        int size = 0;
        if (const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size); data != nullptr && size > 0)
            read (data, (size_t) size);
        // Only the first resource with a matching name is considered.
        return;
    }
}

void VorlinSkin::save() const
{
    const auto file = skinFile();

    if (rejectedFileInPlace)
    {
        // Another instance may have put a skin there meanwhile: then the
        // last writer wins as usual. Otherwise keep the user's file.
        const auto target = UserFile::resolveLinks (file);
        struct stat st {};
        // When the resolved target is missing or is not a regular file, nothing is probed or
        // moved, and the write goes ahead.
        const bool regular = ::lstat (target.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
        if (regular)
        {
            const auto bytes = UserFile::read (target);
            // A separate object, so probing the file cannot change this skin's fields.
            VorlinSkin probe;
            // If the file is still not a skin and cannot be moved aside, the save is dropped.
            // rejectedFileInPlace stays set, so the next save tries again.
            if (! (bytes && probe.read (bytes->getData(), bytes->getSize())) && ! moveAside (target))
                return;
        }
        rejectedFileInPlace = false;
    }

    // Needed on the first save, when the config folders may not exist yet.
    file.getParentDirectory().createDirectory();
    const auto text = toJson().toStdString();
    UserFile::replace (file, text.data(), text.size());
}

juce::Colour VorlinSkin::colourFor (const juce::String& name, juce::Colour fallback) const
{
    const auto it = palette.find (name);
    return it != palette.end() ? it->second : fallback;
}

juce::Rectangle<int> VorlinSkin::sectionOr (const juce::String& key, juce::Rectangle<int> fallback) const
{
    const auto it = sections.find (key);
    return it != sections.end() ? it->second.toRectangle() : fallback;
}

std::map<juce::String, juce::Colour> VorlinSkin::paletteForTheme (const juce::String& themeName)
{
    std::map<juce::String, juce::Colour> result;
    for (const auto& entry : SkinThemes::palettes)
    {
        const auto argb = themeName == SkinThemes::studioLight     ? entry.studioLight
                          : themeName == SkinThemes::slateContrast ? entry.slateContrast
                                                                   : entry.darkNeon;
        result[entry.name] = juce::Colour (argb);
    }
    return result;
}

void VorlinSkin::changeTheme (const juce::String& chosen)
{
    // Every name other than the two exact alternatives, including "" and differently cased
    // spellings, becomes "Dark Neon".
    theme = (chosen == SkinThemes::studioLight || chosen == SkinThemes::slateContrast) ? chosen : juce::String (SkinThemes::darkNeon);
    palette = paletteForTheme (theme);
    save();
}

bool VorlinSkin::completePalette()
{
    bool added = false;
    for (const auto& entry : SkinThemes::palettes)
        added = palette.emplace (entry.name, juce::Colour (entry.darkNeon)).second || added;
    if (added)
        save();
    return added;
}

juce::String VorlinSkin::toJson() const
{
    // DynamicObject keeps insertion order; identifiers cannot be empty.
    auto* sectionObject = new juce::DynamicObject();
    // Wrapping each new DynamicObject in a var right away hands it to reference counting, so all
    // of them are freed with these vars.
    const juce::var sectionsVar (sectionObject);
    // Map order puts sections and colours in sorted key order in the file.
    for (const auto& [key, r] : sections)
    {
        if (key.isEmpty())
            continue;
        auto* rect = new juce::DynamicObject();
        rect->setProperty ("x", r.x);
        rect->setProperty ("y", r.y);
        rect->setProperty ("width", r.width);
        rect->setProperty ("height", r.height);
        sectionObject->setProperty (key, juce::var (rect));
    }

    auto* paletteObject = new juce::DynamicObject();
    const juce::var paletteVar (paletteObject);
    for (const auto& [name, colour] : palette)
        if (name.isNotEmpty())
            paletteObject->setProperty (name, (juce::int64) colour.getARGB());

    auto* root = new juce::DynamicObject();
    const juce::var rootVar (root);
    // Matches the upper version bound that read accepts.
    root->setProperty ("version", 3);
    root->setProperty ("grid", 8);
    root->setProperty ("theme", theme);
    root->setProperty ("canvasWidth", canvasWidth);
    root->setProperty ("canvasHeight", canvasHeight);
    root->setProperty ("sections", sectionsVar);
    root->setProperty ("palette", paletteVar);
    return juce::JSON::toString (rootVar, true);
}

bool VorlinSkin::read (const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    // A byte-order mark, as text editors may write one.
    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    // JUCE ignores anything after the value; only the value becomes text.
    const auto length = PlainJson::valueLength (bytes, size, maxNesting, maxMembers);
    if (! length)
        return false;

    const auto json = juce::JSON::parse (juce::String::fromUTF8 (bytes, (int) *length));
    // A root that is an array or a scalar has no DynamicObject and is rejected.
    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return false;

    const auto& members = object->getProperties();
    // Uses toInt64, so "3" and 3.9 both read as 3.
    const auto version = toInt64 (members["version"]);
    if (version < 1 || version > 3)
        return false;

    // Every rejection happens above this line, which is what keeps fields untouched on false. A
    // missing canvas size resets to 0.
    canvasWidth = readCanvasSize (members["canvasWidth"]);
    canvasHeight = readCanvasSize (members["canvasHeight"]);

    // The theme name is taken as given. The palette is not rebuilt from it, so the file's own
    // colours stand.
    if (members.contains ("theme"))
    {
        // Objects and arrays have no text of their own (JUCE's would be an
        // address).
        const auto& t = members["theme"];
        // A number becomes its text: 5 gives "5". An object or array gives "", which
        // paletteForTheme treats as Dark Neon.
        theme = (t.isObject() || t.isArray()) ? juce::String() : t.toString();
    }

    // Sections and colours are merged into the existing maps: entries absent from the file keep
    // their current values.
    if (auto* sectionObject = members["sections"].getDynamicObject())
    {
        for (const auto& member : sectionObject->getProperties())
        {
            auto* rect = member.value.getDynamicObject();
            if (rect == nullptr)
                continue;
            const auto& fields = rect->getProperties();
            // Each coordinate is clamped to ±16384, and a missing field reads as 0.
            auto field = [&fields] (const char* name) { return readClamped (fields[name], -maxCoordinate, maxCoordinate); };
            sections[member.name.toString()] = { field ("x"), field ("y"), field ("width"), field ("height") };
        }
    }

    if (auto* paletteObject = members["palette"].getDynamicObject())
        for (const auto& member : paletteObject->getProperties())
            palette[member.name.toString()] = juce::Colour ((juce::uint32) (toInt64 (member.value) & 0xffffffff));

    return true;
}

juce::File VorlinSkin::skinFile()
{
    juce::String config;
    // A relative or empty XDG_CONFIG_HOME is ignored. Trailing slashes are trimmed so the joined
    // path has one separator.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        config = juce::String::fromUTF8 (xdg).trimCharactersAtEnd ("/");
    else
        config = homeFolder() + "/.config";

    return juce::File (config + "/Halvoric Audio/Vorlin V2/VorlinSkin.json");
}
