/*
 * Tests the free message functions in dialogs against whatever ports are installed. With none
 * installed, boxes are printed to stderr as "[caption] " followed by the text on its own line,
 * questions answer No, prompts give nothing and the clipboard reads empty. With RecordingPorts
 * installed, boxes and traces land in one list, so their relative order can be checked. A
 * CBasedApp installs itself while it lives, and the fixture uninstalls ports after every test, so
 * no later test reaches an object that is gone.
 */
#include "base/dialogs/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app/basedapp.h"

namespace {

// Records boxes and trace calls in one sequence, so the order of the two shows.
class RecordingPorts final : public IMessagePorts, public IUserDialogs, public IClipboard {
public:
    // The recorder is its own dialogs and clipboard; the const_cast is needed because the
    // accessors are const but return non-const references.
    IUserDialogs& Dialogs() const override { return const_cast<RecordingPorts&>(*this); }
    IClipboard& Clipboard() const override { return const_cast<RecordingPorts&>(*this); }
    void TraceMessage(const char* function, const std::string& text) const override {
        events.push_back(std::string("trace ") + function + ": " + text);
    }
    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon,
                          MsgButtons buttons, MsgOwner) override {
        events.push_back("box [" + caption + "] " + text);
        // Yes for YesNo boxes, so questions report the confirming answer; every other box reports
        // Ok.
        return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    }
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        return "answer";
    }
    std::string GetText() override { return "clipboard text"; }

    // Mutable so that the const TraceMessage can record into it.
    mutable std::vector<std::string> events;
};

class MessagesTest : public ::testing::Test {
protected:
    // Runs after each test, so a recorder living on a test's stack is never left installed.
    ~MessagesTest() override { dialogs::InstallPorts(nullptr); }
};

TEST_F(MessagesTest, WithoutAnApplicationTheStandInsPrintAndDecline) {
    // Checks the precondition that no earlier test left ports installed.
    ASSERT_EQ(dialogs::InstalledPorts(), nullptr);
    ::testing::internal::CaptureStderr();
    dialogs::ErrorMessage("Can't load file /no/such");
    EXPECT_EQ(dialogs::QuestionMessage("Overwrite?"), MsgResult::No);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "[Error] \nCan't load file /no/such\n[Question] \nOverwrite?\n");
    EXPECT_EQ(dialogs::CurrentDialogs().PromptValue("Number of parts", "2"), std::nullopt);
    EXPECT_EQ(dialogs::CurrentClipboard().GetText(), "");
}

TEST_F(MessagesTest, InstalledPortsShowEveryMessageAndTraceQuestionsBeforeTheirBox) {
    RecordingPorts ports;
    dialogs::InstallPorts(&ports);
    dialogs::InfoMessage("done");
    EXPECT_EQ(dialogs::QuestionWarningMessage("really?"), MsgResult::Yes);
    dialogs::AppMessageBox("Can't save file");
    EXPECT_EQ(dialogs::ShowMessageBox("plain", "catch", MsgIcon::Error), MsgResult::Ok);
    EXPECT_EQ(dialogs::CurrentClipboard().GetText(), "clipboard text");
    // Info and app boxes are traced after their box, questions before theirs, and ShowMessageBox
    // traces nothing.
    const std::vector<std::string> expected = {
        "box [Information] done",          "trace InfoMessage: done",
        "trace QuestionWarningMessage: really?", "box [Warning] really?",
        "box [Vazeradav] Can't save file", "trace AppMessageBox: Can't save file",
        "box [catch] plain",
    };
    EXPECT_EQ(ports.events, expected);
}

TEST_F(MessagesTest, TheApplicationObjectIsTheProviderForItsLifetime) {
    {
        CBasedApp app;
        // Constructing the application installs it as the ports.
        EXPECT_EQ(dialogs::InstalledPorts(), &app);
        EXPECT_EQ(&dialogs::CurrentDialogs(), &app.Dialogs());
    }
    // A message after the application has gone must not reach a destroyed object.
    EXPECT_EQ(dialogs::InstalledPorts(), nullptr);
    ::testing::internal::CaptureStderr();
    // The destroyed application has uninstalled itself, so this falls back to printing.
    dialogs::WarningMessage("late", "Warning");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Warning] \nlate\n");
}

}  // namespace
