/*
 * Tests CBasedApp::BackupDocument with a fake document and a fake folder chooser, inside a
 * temporary program folder that holds docs and backups subfolders. The fakes record what the app
 * asks for. The chooser keeps every title and proposed folder and returns a preset answer; an
 * empty answer stands for a cancelled dialog. The document counts its saves and writes its content
 * only when saving works. Together they show the order the app follows: warn about an unsaved
 * document, ask for a folder, save, copy, and remember the folder.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "base/app/backup.h"
#include "base/settings/settings.h"

namespace fs = std::filesystem;

namespace {

class FakeDocument final : public IBackupDocument {
public:
    std::string GetPathName() const override { return path; }
    // Writing `content` lets a test tell a fresh save from the "old text" the fixture puts on
    // disk. With saveWorks false, the file is left untouched.
    bool Save() override {
        ++saves;
        if (saveWorks) {
            testutil::WriteFile(path, content);
        }
        return saveWorks;
    }
    std::string path;
    std::string content = "saved text\r\n";
    bool saveWorks = true;
    int saves = 0;
};

class FakeChooser final : public IFolderChooser {
public:
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& proposal) override {
        titles.push_back(title);
        proposals.push_back(proposal);
        return answer;
    }
    std::optional<std::string> answer;
    std::vector<std::string> titles;
    std::vector<std::string> proposals;
};

class BackupTest : public apptest::AppFolderTest {
protected:
    BackupTest() {
        fs::create_directories(Folder() + "docs");
        fs::create_directories(Folder() + "backups");
        document.path = Folder() + "docs/notes.txt";
        // The file starts with different text, so a copy that reads "saved text" proves Save ran
        // before the copy.
        testutil::WriteFile(document.path, "old text\r\n");
    }
    FakeDocument document;
    FakeChooser chooser;
};

TEST_F(BackupTest, SavesAndCopiesIntoTheChosenFolderAndRemembersIt) {
    // An older backup already exists, to show that the copy overwrites it.
    testutil::WriteFile(Folder() + "backups/notes.txt", "an older backup");
    chooser.answer = Folder() + "backups";
    EXPECT_TRUE(app.BackupDocument(&document, chooser));
    EXPECT_EQ(chooser.titles, std::vector<std::string>{"Select backup folder"});
    // No backup folder is stored yet, so the program folder is proposed. Slashed makes the
    // comparison ignore the separator style.
    EXPECT_EQ(testutil::Slashed(chooser.proposals),
              testutil::Slashed(std::vector<std::string>{Folder()}));
    EXPECT_EQ(document.saves, 1);
    EXPECT_EQ(testutil::ReadFile(Folder() + "backups/notes.txt"), "saved text\r\n");
    EXPECT_EQ(Settings::BackupFolder.Read(store, ""), Folder() + "backups");
    EXPECT_TRUE(dialogs.messages.empty());

    // The next backup proposes the folder chosen last.
    chooser.answer = Folder() + "backups/";
    document.content = "newer text\r\n";
    EXPECT_TRUE(app.BackupDocument(&document, chooser));
    // The answer ended with a separator, but the folder is stored and proposed without it:
    // Folder() + "backups/" comes back as Folder() + "backups".
    EXPECT_EQ(chooser.proposals.back(), Folder() + "backups");
    EXPECT_EQ(testutil::ReadFile(Folder() + "backups/notes.txt"), "newer text\r\n");
}

TEST_F(BackupTest, NothingHappensWithoutADocumentOrWhenCancelled) {
    EXPECT_FALSE(app.BackupDocument(nullptr, chooser));
    EXPECT_TRUE(chooser.titles.empty());

    // With no answer the chooser cancels. It is asked once, but nothing is saved and no folder is
    // stored.
    chooser.answer.reset();
    EXPECT_FALSE(app.BackupDocument(&document, chooser));
    EXPECT_EQ(chooser.titles.size(), 1u);
    EXPECT_EQ(document.saves, 0);
    EXPECT_FALSE(Settings::BackupFolder.Exists(store));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(BackupTest, ADocumentNeverSavedIsOnlyWarnedAbout) {
    // An empty path stands for a document never saved to disk. The warning comes before the
    // chooser is asked, and nothing is saved.
    document.path.clear();
    chooser.answer = Folder() + "backups";
    EXPECT_FALSE(app.BackupDocument(&document, chooser));
    EXPECT_EQ(dialogs.messages, (std::vector<testutil::ShownMessage>{
                                    {"Now document not saved to disk.", "Warning", MsgIcon::Warning,
                                     MsgButtons::Ok, MsgOwner::MainWindow}}));
    EXPECT_TRUE(chooser.titles.empty());
    EXPECT_EQ(document.saves, 0);
}

TEST_F(BackupTest, AFailedSaveCopiesNothing) {
    document.saveWorks = false;
    chooser.answer = Folder() + "backups";
    EXPECT_FALSE(app.BackupDocument(&document, chooser));
    // When the save fails, no copy may appear in the chosen folder.
    EXPECT_FALSE(fs::exists(Folder() + "backups/notes.txt"));
}

TEST_F(BackupTest, ACopyThatCannotBeWrittenIsReported) {
    // The folder does not exist. The save still happens, as the document's content shows, but the
    // copy fails and the error names the full target path.
    chooser.answer = Folder() + "no such folder";
    EXPECT_FALSE(app.BackupDocument(&document, chooser));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(testutil::Slashed(dialogs.messages[0].text),
              testutil::Slashed("Can't save file " + Folder() + "no such folder/notes.txt"));
    EXPECT_EQ(dialogs.messages[0].caption, "Error");
    EXPECT_EQ(testutil::ReadFile(document.path), "saved text\r\n");
}

TEST_F(BackupTest, TheDocumentsOwnFolderNeedsNoCopy) {
    // Choosing the folder that already holds the document saves it, creates no second file and
    // shows no message.
    chooser.answer = Folder() + "docs";
    EXPECT_TRUE(app.BackupDocument(&document, chooser));
    EXPECT_EQ(testutil::ReadFile(document.path), "saved text\r\n");
    EXPECT_EQ(testutil::ListFolder(Folder() + "docs"), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
