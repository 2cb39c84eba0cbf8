// The preset header: the menu tree and its IDs, stepping through the flat
// list, Save and Save As with their dialog, and what the header shows
// afterwards, including when a name is refused or a write fails, when a
// host restores another preset, and when the editor closes under an open
// dialog.

#include "EditorFixture.h"
#include "FilePermissions.h"
#include "MessagePump.h"
#include "XErrors.h"

#include "editor/PresetSaveRules.h"
#include "presets/PresetManager.h"

#include <vector>

namespace
{
struct MenuEntry
{
    juce::String text;
    int id = 0;
    const juce::PopupMenu* subMenu = nullptr;
    bool enabled = true, ticked = false;
};

std::vector<MenuEntry> entries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        result.push_back ({ item.text, item.itemID, item.subMenu.get(), item.isEnabled, item.isTicked });
    }
    return result;
}

const MenuEntry* find (const std::vector<MenuEntry>& list, const juce::String& text)
{
    for (const auto& e : list)
        if (e.text == text)
            return &e;
    return nullptr;
}

// Every item ID in the order a reader meets them, sub-menus opened in place.
// The top level's preset entries: the menu ends with "Browse Presets..."
// and "From recording..." (after a separator), which are checked and left
// out.
std::vector<MenuEntry> presetEntries (const juce::PopupMenu& menu)
{
    auto all = entries (menu);
    EXPECT_GE (all.size(), 2u);
    if (all.size() < 2)
        return all;
    EXPECT_EQ (all[all.size() - 2].text, "Browse Presets...");
    EXPECT_EQ (all[all.size() - 2].id, PresetHeader::browseItemId);
    EXPECT_EQ (all.back().text, "From recording...");
    EXPECT_EQ (all.back().id, PresetHeader::fromRecordingId);
    all.resize (all.size() - 2);
    return all;
}

void idsInOrder (const juce::PopupMenu& menu, std::vector<int>& ids)
{
    for (const auto& e : entries (menu))
        if (e.subMenu != nullptr)
            idsInOrder (*e.subMenu, ids);
        else if (e.id != PresetHeader::browseItemId && e.id != PresetHeader::fromRecordingId)
            ids.push_back (e.id);
}

juce::StringArray texts (const juce::PopupMenu& menu)
{
    juce::StringArray result;
    for (const auto& e : entries (menu))
        result.add (e.text);
    return result;
}
} // namespace

class PresetHeaderTest : public EditorFixture
{
protected:
    PresetManager& library() { return processor.getPresetManager(); }
    PresetHeader& header() { return editor->getPresetHeader(); }
    juce::File presetDir() const { return PresetManager::getPresetDirectory(); }

    void set (const juce::String& id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void click (juce::Button& b)
    {
        b.triggerClick();
        dispatchPendingMessages();
    }

    // Types into the open dialog and presses one of its buttons.
    void answerDialog (const juce::String& text, const juce::String& button = "Save")
    {
        auto* dialog = header().getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (text, true);
        dialog->triggerButtonClick (button);
        dispatchPendingMessages();
    }

    juce::String dialogText() const
    {
        auto* dialog = editor->getPresetHeader().getSaveDialog();
        return dialog != nullptr ? dialog->getDescription() : juce::String ("<no dialog>");
    }

    juce::StringArray userFiles() const
    {
        juce::StringArray names;
        for (const auto& f : presetDir().findChildFiles (juce::File::findFiles, true, "*"))
            names.add (f.getRelativePathFrom (presetDir()));
        names.sort (false);
        return names;
    }
};

// The Save As dialog and the menu are windows: JUCE lays them out against
// a screen. Without a display these tests skip; CTest runs them again on a
// virtual one (EditorDialogsOnXvfb).
class PresetDialogTest : public PresetHeaderTest
{
protected:
    void SetUp() override
    {
        if (! hasScreen())
            GTEST_SKIP() << "needs a display";
        ignoreXErrors();
    }
};

//==============================================================================
// Menu

TEST_F (PresetHeaderTest, MenuHoldsTheFactoryTreeWithDepthFirstIds)
{
    open();
    const auto menu = header().createPresetMenu();

    const auto top = presetEntries (menu);
    ASSERT_EQ (top.size(), 1u);
    EXPECT_EQ (top[0].text, "Factory");
    ASSERT_NE (top[0].subMenu, nullptr);
    EXPECT_TRUE (top[0].enabled);
    EXPECT_EQ (top[1].text, "Browse Presets...");
    EXPECT_EQ (top[1].id, PresetHeader::browseItemId);

    const auto categories = texts (*top[0].subMenu);
    EXPECT_EQ (categories, juce::StringArray ({ "Bass", "Experimental", "Foundations", "Keys & Mallets", "Leads", "Organs & Strings",
                                                "Pads & Atmospheres", "Synthwave", "Voices & Choir", "Winds & Glass", "Init" }));

    const auto factory = entries (*top[0].subMenu);
    const auto bass = texts (*find (factory, "Bass")->subMenu);
    ASSERT_EQ (bass.size(), 15);
    EXPECT_EQ (bass[0], "Minimoog Ember");
    EXPECT_EQ (bass.joinIntoString ("|").fromLastOccurrenceOf ("Biting Pick Bass|", false, false), "FM 01|FM 02|Wet house");
    const auto foundations = texts (*find (factory, "Foundations")->subMenu);
    ASSERT_GE (foundations.size(), 3);
    EXPECT_EQ (foundations[0], "Harmonic Bass");
    EXPECT_EQ (foundations[1], "Struck Key");
    EXPECT_EQ (foundations[2], "Bell Mallet");

    // 1 to 103 in reading order, each mapped to its full name; no ticks.
    std::vector<int> ids;
    idsInOrder (menu, ids);
    ASSERT_EQ (ids.size(), 103u);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], (int) i + 1);
    const auto& map = header().getPresetMenuIds();
    EXPECT_EQ (map.size(), 103u);
    EXPECT_EQ (map.at (1), "Factory/Bass/12 Minimoog Ember");
    for (const auto& e : entries (*find (factory, "Foundations")->subMenu))
    {
        EXPECT_FALSE (e.ticked);
        EXPECT_TRUE (map.at (e.id).startsWith ("Factory/Foundations/"));
    }
}

TEST_F (PresetHeaderTest, MenuPutsFoldersFirstAndNumbersInsideASubMenuBeforeItsNextSibling)
{
    presetDir().getChildFile ("B").createDirectory();
    ASSERT_TRUE (presetDir().getChildFile ("a.xml").replaceWithText ("<PARAMETERS/>"));
    ASSERT_TRUE (presetDir().getChildFile ("B/c.xml").replaceWithText ("<PARAMETERS/>"));
    open();

    const auto menu = header().createPresetMenu();
    const auto top = presetEntries (menu);
    ASSERT_EQ (top.size(), 3u);
    EXPECT_EQ (top[0].text, "B");
    EXPECT_EQ (top[1].text, "Factory");
    EXPECT_EQ (top[2].text, "a");

    const auto& map = header().getPresetMenuIds();
    EXPECT_EQ (map.at (1), "B/c");
    EXPECT_EQ (map.at (2), "Factory/Bass/12 Minimoog Ember");
    EXPECT_EQ (top[2].id, 105);
    EXPECT_EQ (map.at (105), "a");

    // Read again on every opening.
    presetDir().getChildFile ("a.xml").deleteFile();
    EXPECT_EQ (presetEntries (header().createPresetMenu()).size(), 2u);
    EXPECT_EQ (header().getPresetMenuIds().count (105), 0u);
}

TEST_F (PresetHeaderTest, MenuChoiceLoadsAndDismissOrUnknownIdsChangeNothing)
{
    open();
    header().createPresetMenu();
    int marimba = 0;
    for (const auto& [id, name] : header().getPresetMenuIds())
        if (name == "Factory/Keys & Mallets/Marimba")
            marimba = id;
    ASSERT_GT (marimba, 0);

    set ("vibratoSpeed", 3.25f);
    for (int result : { 0, -1, 104, 100000 })
    {
        header().presetMenuFinished (result);
        EXPECT_EQ (library().getCurrentPresetName(), "Default") << result;
        EXPECT_EQ (header().presetButton.getButtonText(), "Select Preset...") << result;
        EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 3.25f) << result;
    }

    header().presetMenuFinished (marimba);
    EXPECT_EQ (library().getCurrentPresetName(), "Factory/Keys & Mallets/Marimba");
    EXPECT_EQ (header().presetButton.getButtonText(), "Marimba");
    EXPECT_TRUE (header().previousButton.isEnabled());
    EXPECT_TRUE (header().nextButton.isEnabled());
}

TEST_F (PresetHeaderTest, MenuTicksTheCurrentPresetAndTheFoldersOnItsWay)
{
    open();
    header().selectPreset ("Factory/Keys & Mallets/Marimba");
    const auto menu = header().createPresetMenu();
    const auto top = entries (menu);
    ASSERT_EQ (top.size(), 3u); // Factory, "Browse Presets...", "From recording..."
    EXPECT_TRUE (top[0].ticked);
    EXPECT_FALSE (top[1].ticked);
    EXPECT_FALSE (top[2].ticked);
    const auto categories = entries (*top[0].subMenu);
    int tickedItems = 0;
    for (const auto& category : categories)
    {
        EXPECT_EQ (category.ticked, category.text == "Keys & Mallets") << category.text;
        if (category.subMenu != nullptr)
            for (const auto& e : entries (*category.subMenu))
                if (e.ticked)
                {
                    ++tickedItems;
                    EXPECT_EQ (header().getPresetMenuIds().at (e.id), "Factory/Keys & Mallets/Marimba");
                }
    }
    EXPECT_EQ (tickedItems, 1);
}

TEST_F (PresetHeaderTest, ShowsTheCategoryAndMarksAnEditedSound)
{
    set ("vibratoSpeed", 2.0f);
    ASSERT_TRUE (library().savePreset ("Mine/A"));
    open();
    const auto& view = header().getNameView();

    const struct { const char* preset; const char* shown; const char* category; } cases[] = {
        { "Factory/Keys & Mallets/43 Glass Piano", "Glass Piano", "Keys & Mallets" },
        { "Factory/Init", "Init", "" },
        { "Mine/A", "A", "Mine" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        header().selectPreset (c.preset);
        EXPECT_EQ (view.getShownName(), c.shown);
        EXPECT_EQ (view.getCategory(), c.category);
        EXPECT_FALSE (view.showsEdited());

        auto* shape = processor.apvts.getParameter ("peakShape");
        const auto before = shape->getValue();
        shape->setValueNotifyingHost (before > 0.5f ? 0.1f : 0.9f);
        header().updateEditedMark();
        EXPECT_TRUE (view.showsEdited());
        EXPECT_TRUE (header().isSoundEdited());

        // Back to the preset's value: the preset again.
        shape->setValueNotifyingHost (before);
        header().updateEditedMark();
        EXPECT_FALSE (view.showsEdited());
    }

    // The timer brings the mark within a fraction of a second.
    set ("peakShape", 0.33f);
    for (int i = 0; i < 6; ++i)
        header().refresh();
    EXPECT_TRUE (view.showsEdited());

    // No preset: nothing to differ from.
    library().setCurrentPresetName ("Default");
    header().refresh();
    EXPECT_FALSE (header().isSoundEdited());
    EXPECT_EQ (view.getShownName(), "Select Preset...");
}

//==============================================================================
// Browser

TEST_F (PresetHeaderTest, BrowserFiltersAsOneTypesAndEnterLoads)
{
    open();
    header().presetMenuFinished (PresetHeader::browseItemId);
    auto* browser = header().getBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getParentComponent(), editor.get());
    EXPECT_EQ (browser->shownPresets().size(), 103);

    browser->searchField.setText ("BELL", true);
    dispatchPendingMessages(); // the field tells of changes through the message loop
    const auto bells = browser->shownPresets();
    ASSERT_GE (bells.size(), 2);
    for (const auto& name : bells)
        EXPECT_TRUE (name.containsIgnoreCase ("bell")) << name;

    // Down from the search field, then Enter: the second match loads.
    EXPECT_EQ (browser->list.getSelectedRow(), 0);
    EXPECT_TRUE (browser->handleKey (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (browser->list.getSelectedRow(), 1);
    EXPECT_TRUE (browser->handleKey (juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchPendingMessages();
    EXPECT_EQ (library().getCurrentPresetName(), bells[1]);

    // A category narrows further; "All" widens again.
    browser->categoryBox.setText ("Keys & Mallets", juce::sendNotificationSync);
    for (const auto& name : browser->shownPresets())
        EXPECT_TRUE (name.startsWith ("Factory/Keys & Mallets/")) << name;
    browser->categoryBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (browser->shownPresets(), bells);

    // Escape closes; the filter stays for < and >.
    EXPECT_TRUE (browser->handleKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (browser->getParentComponent(), nullptr);
    header().selectPreset (bells[0]);
    click (header().nextButton);
    EXPECT_EQ (library().getCurrentPresetName(), bells[1]);
    click (header().previousButton);
    EXPECT_EQ (library().getCurrentPresetName(), bells[0]);
    EXPECT_FALSE (header().previousButton.isEnabled()) << "the first match: nothing before it in the filter";
}

TEST_F (PresetHeaderTest, AStarredPresetIsStarredInTheNextSession)
{
    open();
    header().showBrowser();
    auto* browser = header().getBrowser();
    ASSERT_NE (browser, nullptr);
    browser->searchField.setText ("marimba", true);
    dispatchPendingMessages();
    ASSERT_EQ (browser->shownPresets()[0], "Factory/Keys & Mallets/48 Marimba Bark");
    browser->toggleFavourite (0);
    EXPECT_TRUE (browser->favourites().contains ("Factory/Keys & Mallets/48 Marimba Bark"));

    // A new editor (a restart): found under Favourites.
    editor.reset();
    open();
    header().showBrowser();
    browser = header().getBrowser();
    browser->categoryBox.setText (PresetBrowser::starred, juce::sendNotificationSync);
    EXPECT_EQ (browser->shownPresets(), juce::StringArray ({ "Factory/Keys & Mallets/48 Marimba Bark" }));
    EXPECT_TRUE (Favourites::file().existsAsFile());
}

//==============================================================================
// Stepping

TEST_F (PresetHeaderTest, StepsThroughTheFlatListWithoutWrapping)
{
    open();
    const auto list = library().getAvailablePresets();
    ASSERT_EQ (list.size(), 103);

    EXPECT_EQ (header().presetButton.getButtonText(), "Select Preset...");
    EXPECT_FALSE (header().previousButton.isEnabled());
    EXPECT_TRUE (header().nextButton.isEnabled());

    // "<" from "Default" does nothing; ">" loads the first name.
    click (header().previousButton);
    EXPECT_EQ (library().getCurrentPresetName(), "Default");
    click (header().nextButton);
    EXPECT_EQ (library().getCurrentPresetName(), list[0]);
    EXPECT_EQ (header().presetButton.getButtonText(), PresetManager::getDisplayName (list[0]));
    EXPECT_FALSE (header().previousButton.isEnabled());
    EXPECT_TRUE (header().nextButton.isEnabled());

    click (header().nextButton);
    EXPECT_EQ (library().getCurrentPresetName(), list[1]);
    EXPECT_TRUE (header().previousButton.isEnabled());
    click (header().previousButton);
    EXPECT_EQ (library().getCurrentPresetName(), list[0]);

    header().selectPreset (list[list.size() - 1]);
    EXPECT_TRUE (header().previousButton.isEnabled());
    EXPECT_FALSE (header().nextButton.isEnabled());
    click (header().nextButton);
    EXPECT_EQ (library().getCurrentPresetName(), list[list.size() - 1]);

    // A preset that fails to load leaves everything as it was.
    header().selectPreset ("Factory/Keys & Mallets/No Such Preset");
    EXPECT_EQ (library().getCurrentPresetName(), list[list.size() - 1]);
    EXPECT_EQ (header().presetButton.getButtonText(), PresetManager::getDisplayName (list[list.size() - 1]));
}

TEST_F (PresetHeaderTest, UserPresetsInterleaveWithFactoryOnesWhenStepping)
{
    // "Factory/Keys & Mallets/Mellow" < "factory/Keys & Mallets/Mine" <
    // "Factory/Keys & Mallets/The Forest" in the case-insensitive order.
    presetDir().getChildFile ("factory/Keys & Mallets").createDirectory();
    ASSERT_TRUE (presetDir().getChildFile ("factory/Keys & Mallets/Mine.xml").replaceWithText ("<PARAMETERS/>"));
    open();
    header().selectPreset ("Factory/Keys & Mallets/Mellow");
    click (header().nextButton);
    EXPECT_EQ (library().getCurrentPresetName(), "factory/Keys & Mallets/Mine");
    click (header().nextButton);
    EXPECT_EQ (library().getCurrentPresetName(), "Factory/Keys & Mallets/The Forest");
}

//==============================================================================
// Saving

TEST_F (PresetDialogTest, SaveWithoutAPresetOrOnAFactoryPresetOpensSaveAs)
{
    const struct { const char* current; const char* prefill; } cases[] = {
        { "Default", "Default" },
        { "Factory/Keys & Mallets/Marimba", "Keys & Mallets/Marimba 2" },
        { "Factory/Keys & Mallets/43 Glass Piano", "Keys & Mallets/43 Glass Piano 2" },
    };
    open();
    for (const auto& c : cases)
    {
        if (juce::String (c.current) == "Default")
            library().setCurrentPresetName ("Default");
        else
            header().selectPreset (c.current);
        header().refresh();

        click (header().saveButton);
        auto* dialog = header().getSaveDialog();
        ASSERT_NE (dialog, nullptr) << c.current;
        EXPECT_EQ (dialog->getName(), "Save Preset");
        EXPECT_TRUE (dialogText().contains (PresetHeader::dialogPrompt));
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), c.prefill) << c.current;
        EXPECT_EQ (field->getCaretPosition(), (int) juce::String (c.prefill).length());
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_EQ (dialog->getParentComponent(), editor.get());
        EXPECT_TRUE (userFiles().isEmpty()) << userFiles().joinIntoString (", ");

        answerDialog (c.prefill, "Cancel");
        EXPECT_EQ (header().getSaveDialog(), nullptr);
        EXPECT_EQ (library().getCurrentPresetName(), c.current);
        EXPECT_TRUE (userFiles().isEmpty());
    }
}

TEST_F (PresetDialogTest, SaveAsIntoASubFolderShowsTheTypedSegmentThenTheMenuShowsTheDisplayName)
{
    open();
    set ("vibratoSpeed", 4.5f);
    click (header().saveAsButton);
    answerDialog ("Drums/09 Metal Hit");

    EXPECT_EQ (header().getSaveDialog(), nullptr);
    EXPECT_TRUE (presetDir().getChildFile ("Drums/09 Metal Hit.xml").existsAsFile());
    EXPECT_EQ (library().getCurrentPresetName(), "Drums/09 Metal Hit");
    EXPECT_EQ (header().presetButton.getButtonText(), "09 Metal Hit");
    // The timer leaves that text alone while the library agrees.
    header().refresh();
    EXPECT_EQ (header().presetButton.getButtonText(), "09 Metal Hit");

    set ("vibratoSpeed", 1.0f);
    header().createPresetMenu();
    for (const auto& [id, name] : header().getPresetMenuIds())
        if (name == "Drums/09 Metal Hit")
            header().presetMenuFinished (id);
    // The sound was edited since the save: dropping the edit is confirmed.
    ASSERT_NE (header().getQuestion(), nullptr);
    header().getQuestion()->triggerButtonClick ("Load");
    dispatchPendingMessages();
    EXPECT_EQ (header().presetButton.getButtonText(), "Metal Hit");
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 4.5f);

    // Save overwrites that file without asking and leaves the header alone.
    set ("vibratoSpeed", 2.0f);
    click (header().saveButton);
    EXPECT_EQ (header().getSaveDialog(), nullptr);
    EXPECT_EQ (header().presetButton.getButtonText(), "Metal Hit");
    set ("vibratoSpeed", 7.0f);
    library().loadPreset ("Drums/09 Metal Hit");
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 2.0f);
}

TEST_F (PresetDialogTest, SaveAsRefusesNamesThatCouldNeverBeLoadedAndSaysWhyInTheDialog)
{
    open();
    header().selectPreset ("Factory/Keys & Mallets/Marimba");
    click (header().saveButton);

    const struct { const char* typed; const char* reason; } refused[] = {
        { "Factory/Keys & Mallets/Marimba", "\"Factory/\"" }, // always loads the embedded preset
        { "Factory/Mine", "\"Factory/\"" },
        { "Keys & Mallets/Marimba", "factory preset has this name" }, // hidden behind the factory preset
        { "keys & mallets/marimba", "factory preset has this name" },
        { "../Outside", "Not a valid preset name" },
        { "Mine//Test", "Not a valid preset name" },
    };
    for (const auto& c : refused)
    {
        answerDialog (c.typed);
        ASSERT_NE (header().getSaveDialog(), nullptr) << c.typed;
        EXPECT_TRUE (header().getSaveDialog()->isCurrentlyModal()) << c.typed;
        EXPECT_TRUE (dialogText().contains (c.reason)) << c.typed << ": " << dialogText();
        EXPECT_EQ (header().getSaveDialog()->getTextEditorContents ("name"), c.typed);
        EXPECT_TRUE (userFiles().isEmpty()) << c.typed << ": " << userFiles().joinIntoString (", ");
        EXPECT_EQ (library().getCurrentPresetName(), "Factory/Keys & Mallets/Marimba");
        EXPECT_EQ (header().presetButton.getButtonText(), "Marimba");
    }

    // "factory/" in another case is an ordinary user folder.
    answerDialog ("Mine/Test");
    EXPECT_EQ (header().getSaveDialog(), nullptr);
    EXPECT_EQ (userFiles(), juce::StringArray ({ "Mine/Test.xml" }));
    EXPECT_EQ (header().presetButton.getButtonText(), "Test");
}

TEST_F (PresetDialogTest, SaveAsOverAUserPresetAsksFirst)
{
    set ("vibratoSpeed", 2.0f);
    ASSERT_TRUE (library().savePreset ("Mine/Old"));
    const auto before = presetDir().getChildFile ("Mine/Old.xml").loadFileAsString();
    open();
    header().selectPreset ("Factory/Keys & Mallets/Marimba");
    set ("vibratoSpeed", 9.0f);

    click (header().saveAsButton);
    answerDialog ("Mine/Old");
    auto* question = header().getQuestion();
    ASSERT_NE (question, nullptr) << "replaced without asking";
    EXPECT_TRUE (question->isCurrentlyModal());
    EXPECT_TRUE (question->getDescription().contains ("Mine/Old"));
    EXPECT_EQ (question->getParentComponent(), editor.get());
    EXPECT_EQ (presetDir().getChildFile ("Mine/Old.xml").loadFileAsString(), before);

    // Cancel: back to the name as typed; nothing written, nothing renamed.
    question->triggerButtonClick ("Cancel");
    dispatchPendingMessages();
    EXPECT_EQ (header().getQuestion(), nullptr);
    ASSERT_NE (header().getSaveDialog(), nullptr);
    EXPECT_TRUE (header().getSaveDialog()->isCurrentlyModal());
    EXPECT_EQ (header().getSaveDialog()->getTextEditorContents ("name"), "Mine/Old");
    EXPECT_EQ (presetDir().getChildFile ("Mine/Old.xml").loadFileAsString(), before);
    EXPECT_EQ (library().getCurrentPresetName(), "Factory/Keys & Mallets/Marimba");

    // Replace: written, and the header follows.
    answerDialog ("Mine/Old");
    ASSERT_NE (header().getQuestion(), nullptr);
    header().getQuestion()->triggerButtonClick ("Replace");
    dispatchPendingMessages();
    EXPECT_EQ (header().getSaveDialog(), nullptr);
    EXPECT_NE (presetDir().getChildFile ("Mine/Old.xml").loadFileAsString(), before);
    EXPECT_EQ (library().getCurrentPresetName(), "Mine/Old");

    // A new name asks nothing.
    click (header().saveAsButton);
    answerDialog ("Mine/New");
    EXPECT_EQ (header().getQuestion(), nullptr);
    EXPECT_EQ (userFiles(), juce::StringArray ({ "Mine/New.xml", "Mine/Old.xml" }));
}

TEST_F (PresetDialogTest, SaveOnAFactoryPresetSuggestsANameTheDialogAccepts)
{
    // "Marimba 2" is taken: the next free number.
    ASSERT_TRUE (library().savePreset ("Keys & Mallets/Marimba 2"));
    open();
    header().selectPreset ("Factory/Keys & Mallets/Marimba");
    click (header().saveButton);
    ASSERT_NE (header().getSaveDialog(), nullptr);
    const auto suggested = header().getSaveDialog()->getTextEditorContents ("name");
    EXPECT_EQ (suggested, "Keys & Mallets/Marimba 3");

    header().getSaveDialog()->triggerButtonClick ("Save");
    dispatchPendingMessages();
    EXPECT_EQ (header().getSaveDialog(), nullptr) << dialogText();
    EXPECT_EQ (header().getQuestion(), nullptr);
    EXPECT_EQ (library().getCurrentPresetName(), suggested);
}

TEST_F (PresetDialogTest, TooLongNamesAreRefusedUpFrontSayingTheLimit)
{
    open();
    const juce::String japanese = juce::String::fromUTF8 ("\xe9\x9f\xb3"); // 3 bytes
    const struct { juce::String typed; bool accepted; } cases[] = {
        { juce::String::repeatedString ("a", PresetSaveRules::maxSegmentBytes), true },
        { juce::String::repeatedString ("b", PresetSaveRules::maxSegmentBytes + 1), false },
        { "Deep/" + juce::String::repeatedString ("c", 246), false }, // the name that once failed without a reason
        { juce::String::repeatedString (japanese, PresetSaveRules::maxSegmentBytes / 3), true },
        { juce::String::repeatedString (japanese, PresetSaveRules::maxSegmentBytes / 3 + 1), false },
        { juce::String::repeatedString ("d", 300) + "/Short", false }, // a folder too long
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.length());
        click (header().saveAsButton);
        answerDialog (c.typed);
        if (c.accepted)
        {
            EXPECT_EQ (header().getSaveDialog(), nullptr) << dialogText();
            EXPECT_EQ (library().getCurrentPresetName(), c.typed);
        }
        else
        {
            ASSERT_NE (header().getSaveDialog(), nullptr);
            EXPECT_TRUE (dialogText().contains ("at most " + juce::String (PresetSaveRules::maxSegmentBytes) + " bytes")) << dialogText();
            EXPECT_FALSE (dialogText().contains ("could not be written"));
            answerDialog ("", "Cancel");
        }
    }
}

TEST_F (PresetDialogTest, SteppingAwayFromAnEditedSoundAsksFirst)
{
    open();
    header().selectPreset ("Factory/Keys & Mallets/Marimba");
    const auto list = library().getAvailablePresets();
    const auto next = list[list.indexOf ("Factory/Keys & Mallets/Marimba") + 1];

    // Unedited: no question.
    click (header().nextButton);
    EXPECT_EQ (header().getQuestion(), nullptr);
    EXPECT_EQ (library().getCurrentPresetName(), next);
    click (header().previousButton);

    set ("peakShape", 0.91f);
    for (auto* button : { &header().nextButton, &header().previousButton })
    {
        click (*button);
        ASSERT_NE (header().getQuestion(), nullptr);
        EXPECT_TRUE (header().getQuestion()->getDescription().contains ("Marimba"));
        header().getQuestion()->triggerButtonClick ("Cancel");
        dispatchPendingMessages();
        EXPECT_EQ (library().getCurrentPresetName(), "Factory/Keys & Mallets/Marimba");
        EXPECT_FLOAT_EQ (value ("peakShape"), 0.91f);
    }

    // The menu asks too.
    header().createPresetMenu();
    int target = 0;
    for (const auto& [id, name] : header().getPresetMenuIds())
        if (name == next)
            target = id;
    header().presetMenuFinished (target);
    ASSERT_NE (header().getQuestion(), nullptr);
    header().getQuestion()->triggerButtonClick ("Load");
    dispatchPendingMessages();
    EXPECT_EQ (library().getCurrentPresetName(), next);
    EXPECT_EQ (header().getQuestion(), nullptr);
}

TEST_F (PresetDialogTest, EmptyNameOrCancelOrEscapeSavesNothing)
{
    open();
    header().selectPreset ("Factory/Keys & Mallets/Marimba");

    click (header().saveAsButton);
    answerDialog ("");
    EXPECT_EQ (header().getSaveDialog(), nullptr);

    click (header().saveAsButton);
    answerDialog ("Mine/Test", "Cancel");
    EXPECT_EQ (header().getSaveDialog(), nullptr);

    click (header().saveAsButton);
    header().getSaveDialog()->getTextEditor ("name")->setText ("Mine/Test", true);
    EXPECT_TRUE (static_cast<juce::Component*> (header().getSaveDialog())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    dispatchPendingMessages();
    EXPECT_EQ (header().getSaveDialog(), nullptr);

    EXPECT_TRUE (userFiles().isEmpty()) << userFiles().joinIntoString (", ");
    EXPECT_EQ (library().getCurrentPresetName(), "Factory/Keys & Mallets/Marimba");
    EXPECT_EQ (header().presetButton.getButtonText(), "Marimba");

    // Return presses Save.
    click (header().saveAsButton);
    header().getSaveDialog()->getTextEditor ("name")->setText ("Mine/Return", true);
    EXPECT_TRUE (static_cast<juce::Component*> (header().getSaveDialog())->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchPendingMessages();
    EXPECT_EQ (userFiles(), juce::StringArray ({ "Mine/Return.xml" }));
}

TEST_F (PresetDialogTest, SaveWritesTheLibrarysCurrentNameAndTheTimerFollowsAHostRestore)
{
    set ("vibratoSpeed", 2.0f);
    ASSERT_TRUE (library().savePreset ("Mine/A"));
    ASSERT_TRUE (library().savePreset ("Mine/B"));
    library().loadPreset ("Mine/A");
    open();
    EXPECT_EQ (header().presetButton.getButtonText(), "A");

    // A host restores a state naming another preset while the editor is open.
    library().setCurrentPresetName ("Mine/B");
    set ("vibratoSpeed", 6.0f);
    click (header().saveButton);
    library().loadPreset ("Mine/A");
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 2.0f);
    library().loadPreset ("Mine/B");
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 6.0f);

    // One tick shows it, with the navigation of its place.
    library().setCurrentPresetName ("Mine/B");
    editor->refreshDisplays();
    EXPECT_EQ (header().presetButton.getButtonText(), "B");
    EXPECT_EQ (header().getEditorPresetName(), "Mine/B");
    library().setCurrentPresetName ("Default");
    editor->refreshDisplays();
    EXPECT_EQ (header().presetButton.getButtonText(), "Select Preset...");
    EXPECT_FALSE (header().previousButton.isEnabled());
}

TEST_F (PresetDialogTest, AFailedSaveKeepsTheOldNameAndSaysWhy)
{
    open();
    header().selectPreset ("Factory/Keys & Mallets/Marimba");

    // A file where the folder should be.
    ASSERT_TRUE (presetDir().getChildFile ("Drums").replaceWithText ("not a folder"));
    click (header().saveAsButton);
    answerDialog ("Drums/Kick");
    ASSERT_NE (header().getSaveDialog(), nullptr);
    EXPECT_TRUE (dialogText().contains ("a file is in the way")) << dialogText();
    EXPECT_EQ (library().getCurrentPresetName(), "Factory/Keys & Mallets/Marimba");
    EXPECT_EQ (header().presetButton.getButtonText(), "Marimba");
    editor->refreshDisplays();
    EXPECT_EQ (header().presetButton.getButtonText(), "Marimba");
    answerDialog ("", "Cancel");

    // A folder the user may not write.
    ASSERT_TRUE (library().savePreset ("Mine/Old"));
    header().refresh();
    presetDir().setReadOnly (true, true);
    {
        FilePermissionsBindRoot asAUser;
        if (juce::FileOutputStream (presetDir().getChildFile ("probe")).openedOk())
            GTEST_SKIP() << "the folder's permissions are not enforced here";

        click (header().saveAsButton);
        answerDialog ("Mine/New");
        ASSERT_NE (header().getSaveDialog(), nullptr);
        EXPECT_TRUE (dialogText().contains ("not writable")) << dialogText();
        EXPECT_EQ (library().getCurrentPresetName(), "Mine/Old");
        EXPECT_EQ (header().presetButton.getButtonText(), "Old");
        answerDialog ("", "Cancel");

        // Save over the current preset fails the same way: the dialog
        // opens with the reason.
        click (header().saveButton);
        ASSERT_NE (header().getSaveDialog(), nullptr);
        EXPECT_TRUE (dialogText().contains ("not writable")) << dialogText();
        EXPECT_EQ (header().getSaveDialog()->getTextEditorContents ("name"), "Mine/Old");
        answerDialog ("", "Cancel");
    }
    presetDir().setReadOnly (false, true);
    EXPECT_FALSE (presetDir().getChildFile ("Mine/New.xml").exists());
}

TEST (PresetSaveRules, ExplainEachKindOfFailure)
{
    ScratchHome home { "vorlin-save-rules" };
    const auto dir = PresetManager::getPresetDirectory();
    dir.createDirectory();
    EXPECT_TRUE (PresetSaveRules::refusal ("Mine/Test").isEmpty());
    EXPECT_TRUE (PresetSaveRules::refusal ("factory/Mine").isEmpty());
    EXPECT_TRUE (PresetSaveRules::refusal ("Keys/Marimba 2").isEmpty());
    EXPECT_EQ (PresetSaveRules::prefill ("Factory/Pad/Dark"), "Pad/Dark 2");
    EXPECT_EQ (PresetSaveRules::prefill ("Mine/Factory/X"), "Mine/Factory/X");

    // Nothing wrong to find: the write itself.
    EXPECT_TRUE (PresetSaveRules::writeFailure ("Mine/Deep/Test").contains ("could not be written"));
}

//==============================================================================
// Asynchronous callbacks and a closing editor

TEST_F (PresetDialogTest, ClosingTheEditorUnderAnOpenDialogLeavesNothingBehind)
{
    open();
    click (editor->getPresetHeader().saveAsButton);
    juce::Component::SafePointer<juce::AlertWindow> dialog (editor->getPresetHeader().getSaveDialog());
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Mine/Late", true);
    dialog->triggerButtonClick ("Save"); // its click is still queued

    editor.reset();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    dispatchPendingMessages();
    EXPECT_FALSE (PresetManager::getPresetDirectory().getChildFile ("Mine/Late.xml").exists());
    EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), "Default");

    // A new editor starts clean.
    open();
    EXPECT_EQ (editor->getPresetHeader().getSaveDialog(), nullptr);
    EXPECT_EQ (editor->getPresetHeader().presetButton.getButtonText(), "Select Preset...");
}

TEST_F (PresetDialogTest, ClosingTheEditorUnderAnOpenMenuLeavesNothingBehind)
{
    open();
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->getPresetHeader().showPresetMenu();
    dispatchPendingMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    // The menu notices that its button is gone and closes; its callback
    // then finds no header.
    editor.reset();
    for (int i = 0; i < 50 && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; ++i)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (10);
    }
    juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), "Default");
}
