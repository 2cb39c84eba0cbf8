// The built VST3 driven by a bare host written against the VST3 interfaces,
// as Ardour drives it: component and controller connected, our own component
// handler. A host may hold a lock across its own setComponentState or
// setParamNormalized that its handler takes again (Ardour 7.3 does, and then
// never returns), so no handler call may come from inside those calls on the
// host's thread. The host must still hear of the new values afterwards
// (restartComponent with kParamValuesChanged), and the controller must hold
// them by then: a host that copies the controller's values back into the
// processor on that restart (Ardour does) would otherwise undo the load.

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#if ! defined (VORLIN_VST3_PATH)
 #error "the plug-in location must be given"
#endif

using namespace Steinberg;

namespace
{
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t text[] = u"Vorlin host-call check";
        std::copy (std::begin (text), std::end (text), reinterpret_cast<char16_t*> (name));
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Records every call and whether it came from inside a host call on the
// host's own thread.
class Handler final : public Vst::IComponentHandler
{
public:
    struct Call
    {
        const char* what;
        int32 flags;
        bool reentrant;
    };

    // The host's side of a call into the plug-in.
    template <typename Fn>
    auto hostCall (Fn&& fn)
    {
        hostThread = std::this_thread::get_id();
        ++depth;
        auto result = fn();
        --depth;
        return result;
    }

    std::vector<Call> calls()
    {
        const std::lock_guard<std::mutex> lock (m);
        return recorded;
    }

    bool waitForRestart (int32 flag, std::size_t after)
    {
        for (int i = 0; i < 500; ++i)
        {
            {
                const std::lock_guard<std::mutex> lock (m);
                for (std::size_t c = after; c < recorded.size(); ++c)
                    if (recorded[c].what == std::string ("restartComponent") && (recorded[c].flags & flag) != 0)
                        return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { record ("beginEdit", 0); return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { record ("performEdit", 0); return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { record ("endEdit", 0); return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override { record ("restartComponent", flags); return kResultOk; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    void record (const char* what, int32 flags)
    {
        const bool reentrant = depth.load() > 0 && std::this_thread::get_id() == hostThread;
        const std::lock_guard<std::mutex> lock (m);
        recorded.push_back ({ what, flags, reentrant });
    }

    std::mutex m;
    std::vector<Call> recorded;
    std::atomic<int> depth { 0 };
    std::thread::id hostThread;
};

struct Instance
{
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IUnitInfo* units = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;

    ~Instance()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (FUnknown* u : std::initializer_list<FUnknown*> { units, componentPoint, controllerPoint })
            if (u != nullptr)
                u->release();
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (library != nullptr)
        {
            if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                exit();
            dlclose (library);
        }
    }
};

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// The preset name in the engine's blob: magic and length, then the XML text.
juce::String presetNameIn (const juce::MemoryBlock& state)
{
    if (state.getSize() <= 8)
        return {};
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 8);
    return text.fromFirstOccurrenceOf ("vorlinCurrentPreset=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
}

juce::MemoryBlock stateOf (Vst::IComponent& component)
{
    MemoryStream stream;
    EXPECT_EQ (component.getState (&stream), kResultOk);
    return { stream.getData(), (size_t) stream.getSize() };
}

class Vst3HostCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto binary = juce::File (VORLIN_VST3_PATH).getChildFile ("Contents/x86_64-linux/Vorlin V2.so");
        plugin.library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (plugin.library, nullptr) << dlerror();
        if (auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (plugin.library, "ModuleEntry")))
            ASSERT_TRUE (entry (plugin.library));
        auto* getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (plugin.library, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        plugin.factory = getFactory();
        ASSERT_NE (plugin.factory, nullptr);

        for (int32 i = 0; i < plugin.factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (plugin.factory->getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
            {
                void* obj = nullptr;
                ASSERT_EQ (plugin.factory->createInstance (info.cid, Vst::IComponent::iid, &obj), kResultOk);
                plugin.component = static_cast<Vst::IComponent*> (obj);
            }
        }
        ASSERT_NE (plugin.component, nullptr);
        ASSERT_EQ (plugin.component->initialize (&host), kResultOk);

        TUID controllerId;
        ASSERT_EQ (plugin.component->getControllerClassId (controllerId), kResultOk);
        void* obj = nullptr;
        ASSERT_EQ (plugin.factory->createInstance (controllerId, Vst::IEditController::iid, &obj), kResultOk);
        plugin.controller = static_cast<Vst::IEditController*> (obj);
        ASSERT_EQ (plugin.controller->initialize (&host), kResultOk);

        plugin.componentPoint = queryFrom<Vst::IConnectionPoint> (plugin.component);
        plugin.controllerPoint = queryFrom<Vst::IConnectionPoint> (plugin.controller);
        ASSERT_TRUE (plugin.componentPoint != nullptr && plugin.controllerPoint != nullptr);
        plugin.componentPoint->connect (plugin.controllerPoint);
        plugin.controllerPoint->connect (plugin.componentPoint);
        ASSERT_EQ (plugin.controller->setComponentHandler (&handler), kResultOk);

        plugin.units = queryFrom<Vst::IUnitInfo> (plugin.controller);
        ASSERT_NE (plugin.units, nullptr);

        for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            plugin.controller->getParameterInfo (i, info);
            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            {
                programParam = info.id;
                programSteps = info.stepCount;
            }
            else if ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0 && (info.flags & Vst::ParameterInfo::kIsBypass) == 0
                     && juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))).startsWith ("MIDI CC") == false)
            {
                params.push_back (info.id);
            }
        }
    }

    // Selects a program as Ardour does: the controller's program parameter.
    void selectProgram (int program)
    {
        handler.hostCall ([&] { return plugin.controller->setParamNormalized (programParam, (double) program / programSteps); });
    }

    std::vector<double> controllerValues() const
    {
        std::vector<double> values;
        for (auto id : params)
            values.push_back (plugin.controller->getParamNormalized (id));
        return values;
    }

    juce::String programName (int program) const
    {
        Vst::ProgramListInfo list {};
        EXPECT_EQ (plugin.units->getProgramListInfo (0, list), kResultTrue);
        Vst::String128 name {};
        EXPECT_EQ (plugin.units->getProgramName (list.id, program, name), kResultTrue);
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
    }

    void expectNoReentrantCall (const char* during)
    {
        for (const auto& call : handler.calls())
            EXPECT_FALSE (call.reentrant) << call.what << " (flags " << call.flags << ") from inside " << during;
    }

    juce::ScopedJuceInitialiser_GUI juceLibrary;
    HostApplication host;
    Handler handler;
    Instance plugin;
    Vst::ParamID programParam = Vst::kNoParamId;
    int32 programSteps = 0;
    std::vector<Vst::ParamID> params;
};

TEST_F (Vst3HostCalls, ProgramListNamesTheFactoryPresets)
{
    ASSERT_EQ (plugin.units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (plugin.units->getProgramListInfo (0, list), kResultTrue);
    // The factory presets at least (user presets follow them).
    EXPECT_GE (list.programCount, 100);
    ASSERT_NE (programParam, Vst::kNoParamId);
    EXPECT_EQ (programSteps, list.programCount - 1);
    EXPECT_GE (params.size(), 255u);
    for (int i = 0; i < list.programCount; ++i)
        EXPECT_TRUE (programName (i).isNotEmpty()) << i;
}

// A program selected by the host loads the preset, tells the host only after
// its call, and leaves the controller holding the preset's values.
TEST_F (Vst3HostCalls, ProgramLoadCallsTheHostOnlyAfterwards)
{
    ASSERT_NE (programParam, Vst::kNoParamId);
    const auto before = controllerValues();
    for (const int program : { 5, 0, 5 })
    {
        SCOPED_TRACE (program);
        const auto seen = handler.calls().size();
        selectProgram (program);
        expectNoReentrantCall ("setParamNormalized (program)");
        EXPECT_TRUE (handler.waitForRestart (Vst::kParamValuesChanged, seen));

        // The preset is current: its name is in the state, under the
        // category the program list shows.
        const auto name = presetNameIn (stateOf (*plugin.component));
        EXPECT_TRUE (name.startsWith ("Factory/")) << name;
        EXPECT_EQ (name.fromFirstOccurrenceOf ("/", false, false).upToLastOccurrenceOf ("/", false, false),
                   programName (program).upToLastOccurrenceOf ("/", false, false));
    }
    EXPECT_NE (controllerValues(), before);
}

// The host restores a saved state: component first, then the controller, as
// every host does. Nothing calls back in between; afterwards the host is told
// and the controller holds the restored values.
TEST_F (Vst3HostCalls, StateRestoreCallsTheHostOnlyAfterwards)
{
    ASSERT_NE (programParam, Vst::kNoParamId);
    selectProgram (7);
    ASSERT_TRUE (handler.waitForRestart (Vst::kParamValuesChanged, 0));
    const auto saved = stateOf (*plugin.component);
    const auto savedValues = controllerValues();
    ASSERT_TRUE (presetNameIn (saved).startsWith ("Factory/"));

    selectProgram (30);
    ASSERT_NE (controllerValues(), savedValues);
    const auto seen = handler.calls().size();

    handler.hostCall ([&]
    {
        MemoryStream stream (const_cast<void*> (saved.getData()), (TSize) saved.getSize());
        EXPECT_EQ (plugin.component->setState (&stream), kResultOk);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        plugin.controller->setComponentState (&stream);
        return 0;
    });
    expectNoReentrantCall ("setState / setComponentState");
    EXPECT_TRUE (handler.waitForRestart (Vst::kParamValuesChanged, seen));

    const auto restored = controllerValues();
    ASSERT_EQ (restored.size(), savedValues.size());
    for (std::size_t i = 0; i < restored.size(); ++i)
        EXPECT_NEAR (restored[i], savedValues[i], 1e-6) << "parameter " << params[i];
    EXPECT_EQ (presetNameIn (stateOf (*plugin.component)), presetNameIn (saved));
}
} // namespace
