# JUCE 7.0.5's VST3 and LV2 wrappers, built from an edited copy in the build
# folder. Everything else in juce_audio_plugin_client is Debian's unchanged.
#
# VST3: JUCE's controller calls the host's restartComponent from inside the
# host's own setComponentState. Ardour 7.3 loads a preset or a session state
# holding a lock that its restartComponent takes again: the call never
# returns. The edited controller tells the host after the host's call has
# returned (through the message loop), and does the same for a program the
# host selects: the preset loads without parameter edits echoed into the host,
# the controller's values follow the processor, and the host hears
# kParamValuesChanged once the call is over.
#
# LV2: the host's patch:Get is answered with a patch:Set for every parameter
# (JUCE ignores it). Values still go out as atom:Float whatever type the
# description declares: Ardour 7.3 takes no other type from a plug-in's
# patch:Set, and every reader of numbers (jalv, JUCE's host) takes a float.
#
# An edit that does not find its text stops the configuration: a JUCE that
# differs from 7.0.5 needs these edits looked at again, not skipped.

set(_vorlin_client_src "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_vorlin_client_copy "${CMAKE_BINARY_DIR}/juce-plugin-wrappers/juce_audio_plugin_client")

macro(_vorlin_wrapper_edit file before after)
    string(FIND "${_vorlin_text_${file}}" "${before}" _vorlin_at)
    if(_vorlin_at EQUAL -1)
        message(FATAL_ERROR "JUCE's ${file} wrapper is not the 7.0.5 source the edits expect; text not found:\n${before}")
    endif()
    string(REPLACE "${before}" "${after}" _vorlin_text_${file} "${_vorlin_text_${file}}")
endmacro()

file(READ "${_vorlin_client_src}/VST3/juce_VST3_Wrapper.cpp" _vorlin_text_VST3)
file(READ "${_vorlin_client_src}/LV2/juce_LV2_Client.cpp" _vorlin_text_LV2)

# --- VST3 -------------------------------------------------------------------
# Set while the controller copies the processor's values into its own
# parameters: the program parameter then only takes the value, loads nothing.
_vorlin_wrapper_edit(VST3
"static thread_local bool inParameterChangedCallback = false;"
"static thread_local bool inParameterChangedCallback = false;
static thread_local bool vorlinSyncingController = false;")

# The program parameter hands a selection by the host to the controller.
_vorlin_wrapper_edit(VST3
"            const auto programValue = getProgramValueFromNormalised (v);

            if (programValue != owner.getCurrentProgram())
                owner.setCurrentProgram (programValue);"
"            const auto programValue = getProgramValueFromNormalised (v);

            if (! vorlinSyncingController && onHostSelection != nullptr)
                onHostSelection ((int) programValue);
            else if (! vorlinSyncingController && programValue != owner.getCurrentProgram())
                owner.setCurrentProgram (programValue);")
_vorlin_wrapper_edit(VST3
"    private:
        AudioProcessor& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramChangeParameter)"
"        std::function<void (int)> onHostSelection;

    private:
        AudioProcessor& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramChangeParameter)")
_vorlin_wrapper_edit(VST3
"                    parameters.addParameter (new ProgramChangeParameter (*pluginInstance, audioProcessor->getProgramParamID()));"
"                    auto* programChange = new ProgramChangeParameter (*pluginInstance, audioProcessor->getProgramParamID());
                    programChange->onHostSelection = [this] (int program) { vorlinLoadProgram (program); };
                    parameters.addParameter (programChange);")

# setComponentState: the values are copied as before; the host hears of them
# after its call.
_vorlin_wrapper_edit(VST3
"        if (auto* pluginInstance = getPluginInstance())
        {
            for (auto vstParamId : audioProcessor->getParamIDs())"
"        if (auto* pluginInstance = getPluginInstance())
        {
            const ScopedValueSetter<bool> syncing (vorlinSyncingController, true);

            for (auto vstParamId : audioProcessor->getParamIDs())")
_vorlin_wrapper_edit(VST3
"        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);"
"        vorlinRestartLater.post (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);")

_vorlin_wrapper_edit(VST3
"    ComponentRestarter componentRestarter { *this };"
"    ComponentRestarter componentRestarter { *this };

    // restartComponent from the message loop, never from inside a call of the host.
    struct VorlinDeferredRestart  : private AsyncUpdater
    {
        explicit VorlinDeferredRestart (JuceVST3EditController& o) : owner (o) {}
        ~VorlinDeferredRestart() override { cancelPendingUpdate(); }

        void post (int32 newFlags)
        {
            flags.fetch_or (newFlags);
            triggerAsyncUpdate();
        }

    private:
        void handleAsyncUpdate() override
        {
            if (const auto pending = flags.exchange (0); pending != 0)
                owner.restartComponentOnMessageThread (pending);
        }

        JuceVST3EditController& owner;
        std::atomic<int32> flags { 0 };
    };

    VorlinDeferredRestart vorlinRestartLater { *this };

public:
    // A program selected by the host: the preset loads with no parameter edit
    // sent back into the host (it is in the middle of its own call), the
    // controller takes the new values, and the host hears of them afterwards.
    void vorlinLoadProgram (int program)
    {
        auto* pluginInstance = getPluginInstance();

        if (pluginInstance == nullptr)
            return;

        {
            const ScopedValueSetter<bool> quiet (inSetState, true);
            pluginInstance->setCurrentProgram (program);
        }

        {
            const ScopedValueSetter<bool> syncing (vorlinSyncingController, true);

            for (auto vstParamId : audioProcessor->getParamIDs())
            {
                if (vstParamId == audioProcessor->getProgramParamID())
                    continue;

                if (auto* param = audioProcessor->getParamForVSTParamID (vstParamId))
                    EditController::setParamNormalized (vstParamId, (double) param->getValue());
            }
        }

        vorlinRestartLater.post (Vst::kParamValuesChanged);
    }

private:")

# --- LV2 --------------------------------------------------------------------
_vorlin_wrapper_edit(LV2
"    template <typename Callback>
    void forEachChangedParameter (Callback&& callback)"
"    // Every parameter goes out with the next run(): the answer to patch:Get.
    void markAllChanged() noexcept
    {
        for (size_t i = 0, n = indexToUridMap.size(); i < n; ++i)
            if (auto* param = legacyParameters.getParamForIndex ((int) i))
                stateCache.setValueAndBits (i, param->getValue(), newClientValue);
    }

    template <typename Callback>
    void forEachChangedParameter (Callback&& callback)")
_vorlin_wrapper_edit(LV2
"            patchSetHelper.processPatchSet (event, Callback { *this });
"
"            patchSetHelper.processPatchSet (event, Callback { *this });

            if (event->body.type == patchSetHelper.mLV2_ATOM__Object
                && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == mLV2_PATCH__Get)
                parameters.markAllChanged();
")
_vorlin_wrapper_edit(LV2
"    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)"
"    X (LV2_PATCH__Set)
    X (LV2_PATCH__Get)
    X (LV2_STATE__StateChanged)")
# --- The copy -----------------------------------------------------------------
# Only the two wrapper sources and the files that compile them are copied;
# every header still comes from the installed module (a header included once
# from the copy and once from the module would be two headers).
_vorlin_wrapper_edit(VST3 "#include \"../utility/" "#include <juce_audio_plugin_client/utility/")
string(REGEX REPLACE "(#include <juce_audio_plugin_client/utility/[A-Za-z_]+\\.h)\"" "\\1>" _vorlin_text_VST3 "${_vorlin_text_VST3}")

foreach(_kind VST3 LV2)
    if(_kind STREQUAL "VST3")
        set(_vorlin_rel "VST3/juce_VST3_Wrapper.cpp")
    else()
        set(_vorlin_rel "LV2/juce_LV2_Client.cpp")
    endif()
    set(_vorlin_unit "juce_audio_plugin_client_${_kind}.cpp")
    configure_file("${_vorlin_client_src}/${_vorlin_unit}" "${_vorlin_client_copy}/${_vorlin_unit}" COPYONLY)
    # Written beside, then copied only when it differs: the wrapper
    # recompiles only when an edit or the installed source changed.
    file(WRITE "${CMAKE_BINARY_DIR}/juce-plugin-wrappers/${_kind}.cpp.new" "${_vorlin_text_${_kind}}")
    configure_file("${CMAKE_BINARY_DIR}/juce-plugin-wrappers/${_kind}.cpp.new" "${_vorlin_client_copy}/${_vorlin_rel}" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vorlin_client_src}/${_vorlin_rel}")

    get_target_property(_vorlin_sources juce_audio_plugin_client_${_kind} INTERFACE_SOURCES)
    list(TRANSFORM _vorlin_sources REPLACE "^${_vorlin_client_src}/${_vorlin_unit}$" "${_vorlin_client_copy}/${_vorlin_unit}"
         OUTPUT_VARIABLE _vorlin_moved)
    if(_vorlin_moved STREQUAL _vorlin_sources)
        message(FATAL_ERROR "juce_audio_plugin_client_${_kind} does not compile ${_vorlin_client_src}/${_vorlin_unit}: "
                            "the edited ${_kind} wrapper would not be used")
    endif()
    set_target_properties(juce_audio_plugin_client_${_kind} PROPERTIES INTERFACE_SOURCES "${_vorlin_moved}")
endforeach()
