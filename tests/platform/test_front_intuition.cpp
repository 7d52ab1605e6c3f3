// The program's front of the window classes, in process and without the
// module (none lies beside the test binary): calls on nothing answer the
// failure value without loading anything, a failed load is reported once,
// and the classes then fail as without a display.
#include <gtest/gtest.h>

#include <string>

#include "platform/button.h"
#include "platform/requester.h"
#include "platform/window.h"

namespace {

// Declared first: nothing in this process has tried to load the module yet.
TEST(FrontTest, CallsOnNothingAnswerFailureWithoutLoading)
{
    testing::internal::CaptureStderr();
    uintptr_t storage = 7;
    uintptr_t msg[] = {WM_OPEN};
    DisposeObject(nullptr);
    EXPECT_EQ(GetAttr(GA_ID, nullptr, &storage), 0u);
    EXPECT_EQ(storage, 7u);
    EXPECT_EQ(SetGadgetAttrs(nullptr, nullptr, nullptr, GA_Disabled, TRUE, TAG_DONE), 0u);
    EXPECT_EQ(IDoMethodA(nullptr, msg), 0u);
    EXPECT_EQ(DoGadgetMethodA(nullptr, nullptr, nullptr, msg), 0u);
    // No class, or a public name that is not modelclass; a class pointer
    // that no getter gave.
    EXPECT_EQ(NewObjectA(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(NewObjectA(nullptr, "buttongclass", nullptr), nullptr);
    int notAClass = 0;
    EXPECT_EQ(NewObjectA(reinterpret_cast<Class *>(&notAClass), nullptr, nullptr), nullptr);
    // No text to measure, no body to show.
    EXPECT_EQ(IntuiTextLength(nullptr), 0);
    struct IntuiText empty = {};
    EXPECT_EQ(IntuiTextLength(&empty), 0);
    EXPECT_EQ(EasyRequestArgs(nullptr, nullptr, nullptr, nullptr), -1);
    const struct EasyStruct noBody = {sizeof(struct EasyStruct), 0, "t", nullptr, "Ok"};
    EXPECT_EQ(EasyRequestArgs(nullptr, &noBody, nullptr, nullptr), -1);
    // Nothing tried to load the module: it would have said why it failed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Every window class and modelclass end the process as without a display,
// behind the loader's reasons.
TEST(FrontTest, WindowClassesEndWith20WhenModuleIsMissing)
{
    EXPECT_EXIT(NewObject(WINDOW_GetClass(), nullptr, TAG_DONE), testing::ExitedWithCode(20),
                "tolkara-gtk\\.so: .*\n.*tolkara-gtk\\.so: .*\nERROR: Failed to open "
                "'intuition\\.library'\\.\n$");
    EXPECT_EXIT(NewObject(BUTTON_GetClass(), nullptr, GA_Text, "x", TAG_DONE),
                testing::ExitedWithCode(20), "ERROR: Failed to open 'intuition\\.library'\\.");
    EXPECT_EXIT(NewObject(nullptr, MODELCLASS, TAG_DONE), testing::ExitedWithCode(20),
                "ERROR: Failed to open 'intuition\\.library'\\.");
}

// Without the module the window system's state is -1 (the program then
// adds nothing to the loader's reasons), nothing named.
TEST(FrontTest, WindowSystemStateIsMinusOneWhenModuleIsMissing)
{
    EXPECT_EXIT(
        {
            char named[8] = "x";
            LONG state = WindowSystemState(named, sizeof named);
            std::_Exit(state == -1 && named[0] == '\0' ? 0 : 1);
        },
        testing::ExitedWithCode(0), "tolkara-gtk\\.so: ");
}

// requester.class answers null (its caller falls back to the console); the
// reasons are told once, not at every requester.
TEST(FrontTest, RequesterIsNullAndReasonsAreToldOnce)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(NewObject(REQUESTER_GetClass(), nullptr, REQ_BodyText, "a", TAG_DONE), nullptr);
    std::string first = testing::internal::GetCapturedStderr();
    EXPECT_NE(first.find("/tolkara-gtk.so: "), std::string::npos) << first;
    EXPECT_NE(first.find("/../lib/tolkara/tolkara-gtk.so: "), std::string::npos) << first;
    EXPECT_EQ(first.find("intuition.library"), std::string::npos) << first;

    testing::internal::CaptureStderr();
    EXPECT_EQ(NewObject(REQUESTER_GetClass(), nullptr, REQ_BodyText, "b", TAG_DONE), nullptr);
    // The requester and a text's width need the module as well: they
    // answer as without a display, and the process goes on.
    const struct EasyStruct es = {sizeof(struct EasyStruct), 0, "t", "body", "Ok"};
    EXPECT_EQ(EasyRequestArgs(nullptr, &es, nullptr, nullptr), -1);
    struct IntuiText text = {0, 0, 0, 0, 0, nullptr, "Text", nullptr};
    EXPECT_EQ(IntuiTextLength(&text), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
