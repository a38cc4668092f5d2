#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

// "Version <version> (built <date>)": what the about box shows in place of the "***" line.
std::string VersionLine();

// The about text with every line that is just "***" replaced by VersionLine(). The "\n\r"
// pairs between paragraphs become plain line breaks.
std::string AboutTextWithVersion(const std::string& aboutText);

// The about box: the application icon and the about text (with the version) in a read-only
// text control, and "Close"; Escape closes it too. As the splash window it has no frame and
// no button.
class CAboutDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAboutDlg)

public:
    enum class Mode { Dialog, Splash };

    explicit CAboutDlg(const std::string& aboutText, QWidget* parent = nullptr,
                       Mode mode = Mode::Dialog);

    QPlainTextEdit* Text() const { return m_text; }
    // Null in the splash window.
    QPushButton* CloseButton() const { return m_close; }

private:
    QPlainTextEdit* m_text;
    QPushButton* m_close = nullptr;
};

// The splash window during start-up: the about box of the running application (g_pApp's
// about text), without a frame, in the middle of the screen. ShowSplash does nothing while it
// is shown; CloseSplash does nothing when it is not.
void ShowSplash();
void CloseSplash();
bool IsSplashShown();
