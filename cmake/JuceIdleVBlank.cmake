# JUCE 7's X11 window runs a vertical-blank clock of its own at the display's
# rate (100 Hz where the server names none), whether or not anything is to be
# painted: on an idle window its wake-ups cost more than everything the
# instrument draws. This builds juce_gui_basics from a copy in the build
# folder whose clock stops once nothing is waiting to be painted and no
# vertical-blank listener is attached, and starts again with the next repaint.
# Everything else is Debian's JUCE 7.0.5 unchanged. Should the source differ
# from what the edit expects, the module is used as it is, with a warning.
#
# Consequence for callers: a juce::VBlankAttachment added to an idle window
# waits for that window's next repaint. The editor paces itself with a timer.

set(_vorlin_gui_src "${JUCE_MODULES_DIR}/juce_gui_basics")
set(_vorlin_gui_copy "${CMAKE_BINARY_DIR}/juce-idle-vblank/juce_gui_basics")
set(_vorlin_windowing "native/juce_linux_Windowing.cpp")

file(READ "${_vorlin_gui_src}/${_vorlin_windowing}" _vorlin_text)
set(_vorlin_edited "${_vorlin_text}")

macro(_vorlin_edit before after)
    string(FIND "${_vorlin_edited}" "${before}" _vorlin_at)
    if(_vorlin_at EQUAL -1)
        set(_vorlin_edit_failed TRUE)
    else()
        string(REPLACE "${before}" "${after}" _vorlin_edited "${_vorlin_edited}")
    endif()
endmacro()

set(_vorlin_edit_failed FALSE)
# A repaint wakes a stopped clock.
_vorlin_edit(
"            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }"
"            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        if (! vBlankManager.isTimerRunning())
            updateVBlankTimer();
    }")
# The clock stops when the blank found nothing to do.
_vorlin_edit(
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }"
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        if (vBlankListeners.isEmpty() && (repainter == nullptr || repainter->isIdle()))
            vBlankManager.stopTimer();
    }")
_vorlin_edit(
"        void repaint (Rectangle<int> area)
        {"
"        bool isIdle() const
        {
            return regionsNeedingRepaint.isEmpty()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }

        void repaint (Rectangle<int> area)
        {")

if(_vorlin_edit_failed)
    message(WARNING "juce_gui_basics is not the JUCE 7.0.5 source the idle-window edit expects; "
                    "using it unchanged (an idle editor then wakes at the display's rate)")
    return()
endif()

# Refresh the copy when the installed module changes.
file(GLOB_RECURSE _vorlin_gui_files RELATIVE "${_vorlin_gui_src}" "${_vorlin_gui_src}/*")
foreach(_f IN LISTS _vorlin_gui_files)
    if(_f STREQUAL _vorlin_windowing)
        continue()
    endif()
    configure_file("${_vorlin_gui_src}/${_f}" "${_vorlin_gui_copy}/${_f}" COPYONLY)
endforeach()
# Written beside, then copied only when it differs: the module recompiles
# only when the source changed.
file(WRITE "${CMAKE_BINARY_DIR}/juce-idle-vblank/juce_linux_Windowing.cpp.new" "${_vorlin_edited}")
configure_file("${CMAKE_BINARY_DIR}/juce-idle-vblank/juce_linux_Windowing.cpp.new"
               "${_vorlin_gui_copy}/${_vorlin_windowing}" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vorlin_gui_src}/${_vorlin_windowing}")

# Only the module's own translation unit comes from the copy; its headers
# are byte for byte the installed ones, which every other file includes.
get_target_property(_vorlin_sources juce_gui_basics INTERFACE_SOURCES)
list(TRANSFORM _vorlin_sources REPLACE "^${_vorlin_gui_src}/" "${_vorlin_gui_copy}/")
set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${_vorlin_sources}")
