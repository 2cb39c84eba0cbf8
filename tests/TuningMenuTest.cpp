// The tuning entry beside the preset header: its place, its menu, what it
// shows, files chosen good and broken, and an editor closing under its
// dialog or file chooser.

#include "EditorFixture.h"
#include "MessagePump.h"
#include "XErrors.h"

#include "engine/MicroTuning.h"

namespace
{
struct Item
{
    juce::String text;
    int id;
    bool enabled, ticked, header;
};

std::vector<Item> items (const juce::PopupMenu& menu)
{
    std::vector<Item> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        if (! i.isSeparator)
            result.push_back ({ i.text, i.itemID, i.isEnabled, i.isTicked, i.isSectionHeader });
    }
    return result;
}

const char* const justScale = "! ji.scl\nJust major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
} // namespace

class TuningMenuTest : public EditorFixture
{
protected:
    TuningMenu& menu() { return editor->getTuningMenu(); }
    MicroTuning& tuning() { return processor.getTuning(); }

    juce::File write (const char* name, const char* text)
    {
        const auto file = home.root.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }
};

// The error dialog is a window: JUCE lays it out against a screen. Without
// a display these skip; CTest runs them on a virtual one.
class TuningDialogTest : public TuningMenuTest
{
protected:
    void SetUp() override
    {
        if (! hasScreen())
            GTEST_SKIP() << "needs a display";
        ignoreXErrors();
    }
};

TEST_F (TuningMenuTest, SitsRightOfThePresetHeaderClearOfTheThemeSelector)
{
    open();
    const auto bounds = menu().getBounds();
    EXPECT_EQ (bounds, TuningMenu::canvasBounds());
    EXPECT_EQ (menu().getParentComponent(), &editor->getCanvas());
    EXPECT_FALSE (bounds.intersects (editor->getPresetHeader().getBounds()));
    EXPECT_FALSE (bounds.intersects (editor->getThemeSelector().getBounds()));
    EXPECT_FALSE (bounds.intersects (editor->getUpdateButton().getBounds()));
    EXPECT_EQ (menu().button.getBounds(), menu().getLocalBounds());
}

TEST_F (TuningMenuTest, MenuLoadsOrResetsAndTheButtonFollowsChangesMadeElsewhere)
{
    open();
    EXPECT_EQ (menu().button.getButtonText(), "Tuning: Standard");

    auto list = items (menu().createMenu());
    ASSERT_EQ (list.size(), 4u);
    EXPECT_TRUE (list[0].header);
    EXPECT_EQ (list[0].text, "Tuning: Standard");
    EXPECT_EQ (list[1].text, "Load Scale (.scl)...");
    EXPECT_EQ (list[1].id, TuningMenu::loadScaleItem);
    EXPECT_EQ (list[2].text, "Load Keyboard Mapping (.kbm)...");
    EXPECT_EQ (list[2].id, TuningMenu::loadMappingItem);
    EXPECT_EQ (list[3].text, "Standard tuning");
    EXPECT_EQ (list[3].id, TuningMenu::standardItem);
    EXPECT_TRUE (list[3].ticked);

    menu().scaleChosen (write ("just major.scl", justScale));
    EXPECT_EQ (menu().button.getButtonText(), "Tuning: just major");
    EXPECT_TRUE (menu().button.getTooltip().contains ("Just major")) << menu().button.getTooltip();
    list = items (menu().createMenu());
    EXPECT_EQ (list[0].text, "Tuning: just major");
    EXPECT_FALSE (list[3].ticked);

    menu().mappingChosen (write ("a432.kbm", "0\n0\n127\n60\n69\n432\n0\n"));
    EXPECT_EQ (menu().button.getButtonText(), "Tuning: just major + a432");

    // A dismissed chooser hands back no file: nothing happens.
    menu().scaleChosen (juce::File());
    EXPECT_EQ (tuning().getScale().name, "just major.scl");

    menu().menuFinished (TuningMenu::standardItem);
    EXPECT_TRUE (tuning().isStandard());
    EXPECT_EQ (menu().button.getButtonText(), "Tuning: Standard");

    // A host restoring a tuned state: the next refresh shows it.
    ASSERT_EQ (tuning().setScale ({ justScale, "restored.scl" }), "");
    editor->refreshDisplays();
    EXPECT_EQ (menu().button.getButtonText(), "Tuning: restored");

    menu().menuFinished (0); // dismissed
    EXPECT_EQ (tuning().getScale().name, "restored.scl");
}

TEST_F (TuningDialogTest, ABrokenFileSaysWhichLineAndChangesNothing)
{
    open();
    menu().scaleChosen (write ("good.scl", justScale));
    ASSERT_EQ (menu().getErrorDialog(), nullptr);

    menu().scaleChosen (write ("bad.scl", "Bad\n3\n100.0\n200.0\n! comment\nabc\n"));
    auto* dialog = menu().getErrorDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), TuningMenu::errorTitle);
    EXPECT_TRUE (dialog->getDescription().contains ("bad.scl, line 6: expected a ratio or cents value, got 'abc'")) << dialog->getDescription();
    EXPECT_EQ (dialog->getParentComponent(), editor.get());
    EXPECT_EQ (tuning().getScale().name, "good.scl");
    EXPECT_EQ (menu().button.getButtonText(), "Tuning: good");

    dialog->triggerButtonClick ("OK");
    dispatchPendingMessages();
    EXPECT_EQ (menu().getErrorDialog(), nullptr);

    menu().mappingChosen (write ("bad.kbm", "12\n0\n127\n60\n61\n440\n12\n0\nx\n"));
    ASSERT_NE (menu().getErrorDialog(), nullptr);
    EXPECT_TRUE (menu().getErrorDialog()->getDescription().contains ("bad.kbm, line 5: the reference note 61 falls on an unmapped key"))
        << menu().getErrorDialog()->getDescription();
    EXPECT_TRUE (tuning().getMapping().text.empty());
}

TEST_F (TuningDialogTest, ClosingTheEditorUnderTheDialogOrTheChooserLeavesNothingBehind)
{
    open();
    menu().scaleChosen (write ("bad.scl", "Bad\n1\n-3/2\n"));
    juce::Component::SafePointer<juce::AlertWindow> dialog (menu().getErrorDialog());
    ASSERT_NE (dialog, nullptr);
    dialog->triggerButtonClick ("OK"); // its click still queued

    editor.reset();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    dispatchPendingMessages();

    open();
    menu().menuFinished (TuningMenu::loadScaleItem);
    dispatchPendingMessages();
    EXPECT_NE (menu().getFileChooser(), nullptr);
    editor.reset();
    dispatchPendingMessages();
    EXPECT_TRUE (tuning().isStandard());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
