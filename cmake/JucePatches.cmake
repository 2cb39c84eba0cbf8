# Debian 12's JUCE 7.0.5, with two edits of ours kept as patches in
# cmake/patches (each opens with what it changes and why):
#   juce_gui_basics-idle-vblank.patch        an idle window's clock stops
#   juce_audio_plugin_client-wrappers.patch  VST3 state calls that cannot
#                                            deadlock a host; LV2 patch:Get
# The patched files compile from copies in the build folder; everything else
# is the installed JUCE. A JUCE the patches do not fit (patch --dry-run), or
# another version, stops the configuration: the edits need looking at again,
# not skipping. -DVORLIN_ALLOW_UNEDITED_JUCE=ON builds with JUCE as installed
# instead, with a warning. VORLIN_JUCE_IDLE_VBLANK and
# VORLIN_JUCE_WRAPPER_EDITS are defined (as 1) only when their patch applied.

option(VORLIN_ALLOW_UNEDITED_JUCE "Build with JUCE as installed when our edits do not fit it" OFF)
set(VORLIN_EXPECTED_JUCE 7.0.5)
find_program(VORLIN_PATCH_PROGRAM patch REQUIRED)

if(NOT JUCE_VERSION VERSION_EQUAL VORLIN_EXPECTED_JUCE)
    set(_vorlin_why "JUCE ${JUCE_VERSION} found; the edits in cmake/patches are made for ${VORLIN_EXPECTED_JUCE} (Debian 12's juce-modules-source)")
    if(VORLIN_ALLOW_UNEDITED_JUCE)
        message(WARNING "${_vorlin_why}: trying them all the same")
    else()
        message(FATAL_ERROR "${_vorlin_why}. Look at the edits again, or configure with -DVORLIN_ALLOW_UNEDITED_JUCE=ON.")
    endif()
endif()

# vorlin_patch_juce(NAME MODULE FILE...): applies cmake/patches/NAME.patch to
# the module's FILEs (line ends made LF first; JUCE ships CRLF) and leaves
# them in ${CMAKE_BINARY_DIR}/juce-patched/MODULE. Sets VORLIN_PATCHED_NAME.
# A copy is rewritten only when its text changed, so JUCE recompiles only then.
function(vorlin_patch_juce name module)
    set(src "${JUCE_MODULES_DIR}/${module}")
    set(stage "${CMAKE_BINARY_DIR}/juce-patched/stage/${name}")
    set(copy "${CMAKE_BINARY_DIR}/juce-patched/${module}")
    set(patch_file "${PROJECT_SOURCE_DIR}/cmake/patches/${name}.patch")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")

    file(REMOVE_RECURSE "${stage}")
    foreach(f IN LISTS ARGN)
        file(READ "${src}/${f}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${stage}/${f}" "${text}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${src}/${f}")
    endforeach()

    execute_process(COMMAND "${VORLIN_PATCH_PROGRAM}" --dry-run --batch --force --fuzz=0 -p1 -d "${stage}" -i "${patch_file}"
                    RESULT_VARIABLE fits OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT fits EQUAL 0)
        set(why "cmake/patches/${name}.patch does not fit ${src} (JUCE ${JUCE_VERSION}):\n${said}")
        if(VORLIN_ALLOW_UNEDITED_JUCE)
            message(WARNING "${why}Building with ${module} unedited.")
            set(VORLIN_PATCHED_${name} FALSE PARENT_SCOPE)
            return()
        endif()
        message(FATAL_ERROR "${why}Look at the edit again, or configure with -DVORLIN_ALLOW_UNEDITED_JUCE=ON to build without it.")
    endif()
    execute_process(COMMAND "${VORLIN_PATCH_PROGRAM}" --batch --force --fuzz=0 --silent --no-backup-if-mismatch -p1 -d "${stage}" -i "${patch_file}"
                    RESULT_VARIABLE applied)
    if(NOT applied EQUAL 0)
        message(FATAL_ERROR "cmake/patches/${name}.patch passed its dry run but did not apply")
    endif()
    foreach(f IN LISTS ARGN)
        configure_file("${stage}/${f}" "${copy}/${f}" COPYONLY)
    endforeach()
    set(VORLIN_PATCHED_${name} TRUE PARENT_SCOPE)
endfunction()

# _vorlin_use_copy(TARGET FROM TO): TARGET compiles TO where it compiled FROM.
function(_vorlin_use_copy target from to)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${from}$" "${to}" OUTPUT_VARIABLE moved)
    if(moved STREQUAL sources)
        message(FATAL_ERROR "${target} does not compile ${from}: the edited copy would not be used")
    endif()
    set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${moved}")
endfunction()

# --- The idle window ----------------------------------------------------------
# The module's translation unit includes its files by relative path: the copy
# holds them all; only the module's own unit compiles from it, and its headers
# are byte for byte the installed ones, which every other file includes.
vorlin_patch_juce(juce_gui_basics-idle-vblank juce_gui_basics native/juce_linux_Windowing.cpp)
if(VORLIN_PATCHED_juce_gui_basics-idle-vblank)
    set(_vorlin_gui_src "${JUCE_MODULES_DIR}/juce_gui_basics")
    set(_vorlin_gui_copy "${CMAKE_BINARY_DIR}/juce-patched/juce_gui_basics")
    file(GLOB_RECURSE _vorlin_gui_files RELATIVE "${_vorlin_gui_src}" "${_vorlin_gui_src}/*")
    list(REMOVE_ITEM _vorlin_gui_files native/juce_linux_Windowing.cpp)
    foreach(_f IN LISTS _vorlin_gui_files)
        configure_file("${_vorlin_gui_src}/${_f}" "${_vorlin_gui_copy}/${_f}" COPYONLY)
    endforeach()
    get_target_property(_vorlin_sources juce_gui_basics INTERFACE_SOURCES)
    list(TRANSFORM _vorlin_sources REPLACE "^${_vorlin_gui_src}/" "${_vorlin_gui_copy}/")
    set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${_vorlin_sources}")
    add_compile_definitions(VORLIN_JUCE_IDLE_VBLANK=1)
endif()

# --- The VST3 and LV2 wrappers -----------------------------------------------
# Only the two wrapper sources and the units that compile them are copied;
# every header still comes from the installed module (a header included once
# from the copy and once from the module would be two headers).
vorlin_patch_juce(juce_audio_plugin_client-wrappers juce_audio_plugin_client
                  VST3/juce_VST3_Wrapper.cpp LV2/juce_LV2_Client.cpp)
if(VORLIN_PATCHED_juce_audio_plugin_client-wrappers)
    set(_vorlin_client_src "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(_vorlin_client_copy "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")
    foreach(_kind VST3 LV2)
        set(_vorlin_unit "juce_audio_plugin_client_${_kind}.cpp")
        configure_file("${_vorlin_client_src}/${_vorlin_unit}" "${_vorlin_client_copy}/${_vorlin_unit}" COPYONLY)
        _vorlin_use_copy(juce_audio_plugin_client_${_kind} "${_vorlin_client_src}/${_vorlin_unit}" "${_vorlin_client_copy}/${_vorlin_unit}")
    endforeach()
    add_compile_definitions(VORLIN_JUCE_WRAPPER_EDITS=1)
endif()
