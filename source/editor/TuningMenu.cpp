#include "editor/TuningMenu.h"

#include "engine/MicroTuning.h"

namespace
{
// Where the next chooser opens: the folder of the last file chosen, for as
// long as the program runs.
juce::File& lastFolder()
{
    static juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder;
}

juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }
} // namespace

TuningMenu::TuningMenu (EditorContext& c) : context (c)
{
    addAndMakeVisible (button);
    button.onClick = [this] { showMenu(); };
    show();
}

TuningMenu::~TuningMenu() { closeDialogs(); }

void TuningMenu::closeDialogs()
{
    // Deleting the dialog ends its modal state; its callback then finds
    // nothing. A chooser closes with its object and calls nothing back.
    errorDialog.reset();
    chooser.reset();
}

void TuningMenu::resized() { button.setBounds (getLocalBounds()); }

juce::String TuningMenu::buttonText() const { return "Tuning: " + context.tuning.displayName(); }

void TuningMenu::show()
{
    const auto& tuning = context.tuning;
    shownVersion = tuning.getVersion();
    button.setButtonText (buttonText());

    juce::String tip = "Tuning: ";
    if (tuning.isStandard())
        tip << "twelve-tone equal temperament, A = 440 Hz";
    else
    {
        tip << (tuning.getScale().text.empty() ? juce::String ("twelve-tone equal temperament")
                                                : fromUtf8 (tuning.getScale().name));
        if (! tuning.description().empty())
            tip << " (" << fromUtf8 (tuning.description()) << ")";
        if (! tuning.getMapping().text.empty())
            tip << ", keyboard mapping " << fromUtf8 (tuning.getMapping().name);
    }
    button.setTooltip (tip);
}

void TuningMenu::refresh()
{
    if (context.tuning.getVersion() != shownVersion)
        show();
}

juce::PopupMenu TuningMenu::createMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader (buttonText());
    menu.addItem (loadScaleItem, "Load Scale (.scl)...");
    menu.addItem (loadMappingItem, "Load Keyboard Mapping (.kbm)...");
    menu.addSeparator();
    menu.addItem (standardItem, "Standard tuning", true, context.tuning.isStandard());
    return menu;
}

void TuningMenu::showMenu()
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                                [safe = juce::Component::SafePointer<TuningMenu> (this)] (int result)
                                {
                                    if (safe != nullptr)
                                        safe->menuFinished (result);
                                });
}

void TuningMenu::menuFinished (int result)
{
    switch (result)
    {
        case loadScaleItem: chooseFile (true); break;
        case loadMappingItem: chooseFile (false); break;
        case standardItem:
            context.tuning.setStandard();
            show();
            break;
        default: break;
    }
}

void TuningMenu::chooseFile (bool isScale)
{
    closeDialogs();
    chooser = std::make_unique<juce::FileChooser> (isScale ? "Load Scale" : "Load Keyboard Mapping", lastFolder(),
                                                   isScale ? "*.scl" : "*.kbm");
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (flags, [safe = juce::Component::SafePointer<TuningMenu> (this), isScale] (const juce::FileChooser& fc)
    {
        if (safe == nullptr)
            return;
        const auto file = fc.getResult();
        if (isScale)
            safe->scaleChosen (file);
        else
            safe->mappingChosen (file);
    });
}

void TuningMenu::scaleChosen (const juce::File& file)
{
    fileChosen (file, true);
}

void TuningMenu::mappingChosen (const juce::File& file)
{
    fileChosen (file, false);
}

void TuningMenu::fileChosen (const juce::File& file, bool isScale)
{
    if (file == juce::File())
        return;
    lastFolder() = file.getParentDirectory();
    auto& tuning = context.tuning;
    if (const auto problem = isScale ? tuning.loadScaleFile (file) : tuning.loadMappingFile (file); ! problem.empty())
        showError (fromUtf8 (problem));
    show();
}

void TuningMenu::showError (const juce::String& message)
{
    errorDialog.reset();
    errorDialog = std::make_unique<juce::AlertWindow> (errorTitle, message + "\n\nThe tuning has not changed.",
                                                       juce::MessageBoxIconType::WarningIcon, dialogParent);
    if (dialogParent != nullptr)
        dialogParent->addAndMakeVisible (*errorDialog);
    errorDialog->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey));
    errorDialog->setEscapeKeyCancels (true);
    errorDialog->enterModalState (true,
                                  juce::ModalCallbackFunction::create (
                                      [safe = juce::Component::SafePointer<TuningMenu> (this),
                                       dialog = juce::Component::SafePointer<juce::AlertWindow> (errorDialog.get())] (int)
                                      {
                                          if (safe != nullptr && dialog != nullptr && safe->errorDialog.get() == dialog.getComponent())
                                              safe->errorDialog.reset();
                                      }),
                                  false);
}
