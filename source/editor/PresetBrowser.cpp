#include "editor/PresetBrowser.h"

#include "editor/FallbackFont.h"
#include "presets/PresetManager.h"

#include <algorithm>

namespace
{
constexpr int starWidth = 24;
const juce::String starText = juce::String::fromUTF8 ("\xe2\x98\x85"); // black star
const juce::String hollowStarText = juce::String::fromUTF8 ("\xe2\x98\x86");
} // namespace

PresetBrowser::PresetBrowser()
{
    setWantsKeyboardFocus (false);
    searchField.setTextToShowWhenEmpty ("Search presets", juce::Colours::grey);
    searchField.setSelectAllWhenFocused (true);
    searchField.onTextChange = [this] { applyFilter(); };
    searchField.onReturnKey = [this] { chooseRow (list.getSelectedRow()); };
    searchField.onEscapeKey = [this] { if (onClose) onClose(); };
    searchField.addKeyListener (this);
    searchField.setTitle ("Search presets");
    addAndMakeVisible (searchField);

    categoryBox.onChange = [this] { applyFilter(); };
    categoryBox.setTitle ("Category");
    addAndMakeVisible (categoryBox);

    list.setRowHeight (22);
    // The browser's own plate shows through, in the theme's menu colours.
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.addKeyListener (this);
    addAndMakeVisible (list);
}

PresetBrowser::~PresetBrowser()
{
    searchField.removeKeyListener (this);
    list.removeKeyListener (this);
}

void PresetBrowser::refresh (const juce::StringArray& presetNames)
{
    search = PresetSearch (presetNames);
    stars.load();

    // The choice survives a refresh when its category still exists.
    const auto chosen = categoryBox.getText();
    categoryBox.clear (juce::dontSendNotification);
    categoryBox.addItem (allCategories, 1);
    categoryBox.addItem (starred, 2);
    int id = 3;
    for (const auto& category : search.categories())
        categoryBox.addItem (category, id++);
    categoryBox.setSelectedId (1, juce::dontSendNotification);
    for (int i = 0; i < categoryBox.getNumItems(); ++i)
        if (categoryBox.getItemText (i) == chosen)
            categoryBox.setSelectedItemIndex (i, juce::dontSendNotification);
    applyFilter();
}

void PresetBrowser::setCurrentPreset (const juce::String& presetName)
{
    current = presetName;
    if (const int row = shown.indexOf (presetName); row >= 0)
    {
        list.selectRow (row);
        list.scrollToEnsureRowIsOnscreen (row);
    }
    list.repaint();
}

bool PresetBrowser::isFiltering() const
{
    return searchField.getText().trim().isNotEmpty() || categoryBox.getSelectedId() > 1;
}

void PresetBrowser::applyFilter()
{
    const auto choice = categoryBox.getSelectedId() > 2 ? categoryBox.getText() : juce::String();
    const bool onlyStarred = categoryBox.getSelectedId() == 2;
    shown.clear();
    for (int i : search.find (searchField.getText(), choice))
    {
        const auto& name = search.entries()[(size_t) i].presetName;
        if (! onlyStarred || stars.contains (name))
            shown.add (name);
    }
    list.updateContent();
    const int row = shown.indexOf (current);
    list.selectRow (row >= 0 ? row : 0);
    list.repaint();
}

void PresetBrowser::chooseRow (int row)
{
    if (row >= 0 && row < shown.size() && onChoose)
        onChoose (shown[row]);
}

void PresetBrowser::toggleFavourite (int row)
{
    if (row < 0 || row >= shown.size())
        return;
    const auto name = shown[row];
    stars.set (name, ! stars.contains (name));
    if (categoryBox.getSelectedId() == 2)
        applyFilter();
    list.repaintRow (row);
}

bool PresetBrowser::handleKey (const juce::KeyPress& key)
{
    const int rows = shown.size();
    if (rows == 0)
        return false;
    int row = list.getSelectedRow();
    if (key == juce::KeyPress::downKey)
        row = std::min (rows - 1, row + 1);
    else if (key == juce::KeyPress::upKey)
        row = std::max (0, row - 1);
    else if (key == juce::KeyPress::pageDownKey)
        row = std::min (rows - 1, row + 10);
    else if (key == juce::KeyPress::pageUpKey)
        row = std::max (0, row - 10);
    else if (key == juce::KeyPress::returnKey)
    {
        chooseRow (row);
        return true;
    }
    else if (key == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
        return true;
    }
    else
        return false;
    list.selectRow (row);
    list.scrollToEnsureRowIsOnscreen (row);
    return true;
}

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= shown.size())
        return;
    const auto& laf = getLookAndFeel();
    const auto& entry = shown[row];
    if (selected)
    {
        g.setColour (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (0, 0, width, height);
    }
    const auto text = laf.findColour (selected ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId);

    g.setColour (text.withMultipliedAlpha (stars.contains (entry) ? 1.0f : 0.45f));
    g.setFont (juce::Font ((float) height * 0.7f));
    g.drawText (stars.contains (entry) ? starText : hollowStarText, 0, 0, starWidth, height, juce::Justification::centred);

    const auto name = PresetManager::getDisplayName (entry);
    const auto category = PresetSearch::categoryOf (entry);

    g.setColour (text);
    // The tick apart: a font for the name's script may lack it.
    const int tickWidth = 14;
    if (entry == current)
    {
        g.setFont (juce::Font ((float) height * 0.6f));
        g.drawText (juce::String::fromUTF8 ("\xe2\x9c\x93"), starWidth, 0, tickWidth, height, juce::Justification::centredLeft);
    }
    g.setFont (FallbackFont::fontFor (name, (float) height * 0.6f));
    g.drawText (name, starWidth + tickWidth, 0, width * 3 / 5 - starWidth - tickWidth, height, juce::Justification::centredLeft, true);
    g.setColour (text.withMultipliedAlpha (0.6f));
    g.setFont (FallbackFont::fontFor (category, (float) height * 0.5f));
    g.drawText (category, width * 3 / 5, 0, width * 2 / 5 - 6, height, juce::Justification::centredRight, true);
}

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (e.x < starWidth)
        toggleFavourite (row);
    else
        chooseRow (row);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    const auto& laf = getLookAndFeel();
    g.setColour (laf.findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (laf.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 6.0f, 1.0f);
}

void PresetBrowser::resized()
{
    auto area = getLocalBounds().reduced (8);
    auto top = area.removeFromTop (26);
    categoryBox.setBounds (top.removeFromRight (std::min (170, top.getWidth() / 2)));
    top.removeFromRight (6);
    searchField.setBounds (top);
    area.removeFromTop (6);
    list.setBounds (area);
}
