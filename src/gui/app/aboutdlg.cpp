/*
 * Builds the about box and the start-up splash from one dialog class. The about text is split into
 * lines, and any "***" line becomes the version line, with the build date taken from the
 * compiler's __DATE__. The result fills a read-only text control sized to show it whole. The
 * splash is a single instance held by a guarded pointer: it deletes itself when closed, which
 * clears the pointer, so ShowSplash, CloseSplash and IsSplashShown never see a dangling window.
 */
#include "gui/app/aboutdlg.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/app/basedapp.h"
#include "gui/common/icons.h"
#include "gui/common/qtports.h"

namespace {

// __DATE__ ("Mar  5 2026") as 2026-03-05.
std::string BuildDate() {
    const char* date = __DATE__;
    static const char* const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // "Mar" is found at offset 6 of the month list, so the month is 6 / 3 + 1 = 3. atoi reads " 5"
    // as 5, and "%.4s" takes "2026" from offset 7, giving "2026-03-05".
    const char* found = std::strstr(kMonths, std::string(date, 3).c_str());
    // A month name not in the list gives month 0.
    const int month = found ? static_cast<int>((found - kMonths) / 3) + 1 : 0;
    const int day = std::atoi(date + 4);
    char text[48];
    std::snprintf(text, sizeof text, "%.4s-%02d-%02d", date + 7, month, day);
    return text;
}

QPointer<CAboutDlg> g_splash;

}  // namespace

std::string VersionLine() {
    return std::string("Version ") + VAZERADAV_VERSION + " (built " + BuildDate() + ")";
}

std::string AboutTextWithVersion(const std::string& aboutText) {
    std::string result;
    std::istringstream lines(aboutText);
    std::string line;
    bool first = true;
    // Lines are split on line feeds and every carriage return is dropped, so "A\n\r***\n" gives
    // the lines "A" and "***", which become "A\n" followed by the version line. No line break is
    // added after the last line.
    while (std::getline(lines, line)) {
        std::erase(line, '\r');
        if (!first) {
            result += '\n';
        }
        first = false;
        result += line == "***" ? VersionLine() : line;
    }
    return result;
}

CAboutDlg::CAboutDlg(const std::string& aboutText, QWidget* parent, Mode mode)
    : QDialog(parent), m_text(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("About Vazeradav"));

    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::Application().pixmap(64, 64));
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A tab advances as far as four spaces of the control's font.
    m_text->setTabStopDistance(m_text->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    m_text->setPlainText(ToQt(AboutTextWithVersion(aboutText)));
    m_text->setBackgroundRole(QPalette::Window);
    m_text->viewport()->setAutoFillBackground(false);
    // The product name stands out.
    QTextCursor heading(m_text->document()->firstBlock());
    // Only the first block, the heading, is made bold and 1.4 times the normal point size.
    heading.select(QTextCursor::BlockUnderCursor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(m_text->font().pointSizeF() * 1.4);
    heading.mergeCharFormat(bold);

    // Large enough to show the whole text without scrolling.
    const QFontMetrics metrics(m_text->font());
    int width = 0;
    for (QTextBlock block = m_text->document()->begin(); block.isValid(); block = block.next()) {
        width = std::max(width, metrics.horizontalAdvance(block.text()));
    }
    const int lines = m_text->document()->blockCount();
    // For a widest line of 500 pixels and 12 lines spaced 18 pixels apart, the minimum is 560 by
    // 240; the width never drops below 300.
    m_text->setMinimumSize(std::max(width + 60, 300), lines * metrics.lineSpacing() + 24);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addSpacing(8);
    body->addWidget(m_text, 1);

    auto* layout = new QVBoxLayout;
    layout->addLayout(body, 1);
    // The dialog gets the layout directly; the splash puts it inside a boxed frame with 16-pixel
    // margins, which stands in for the missing window frame.
    if (mode == Mode::Dialog) {
        m_close =
            new QPushButton(Icons::ForButton(Icons::Button::Close), QStringLiteral("Close"), this);
        m_close->setDefault(true);
        connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
        auto* bottom = new QHBoxLayout;
        bottom->addStretch(1);
        bottom->addWidget(m_close);
        layout->addLayout(bottom);
        setLayout(layout);
    } else {
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(1);
        frame->setLayout(layout);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);
    }
}

void ShowSplash() {
    if (g_splash) {
        return;
    }
    // Without a running application the built-in about text is used.
    const std::string text = g_pApp ? g_pApp->m_strAboutText : std::string(kVazeradavAboutText);
    g_splash = new CAboutDlg(text, nullptr, CAboutDlg::Mode::Splash);
    // The size is fixed before centring, so that frameGeometry gives the real extent to centre on
    // the screen.
    g_splash->setAttribute(Qt::WA_DeleteOnClose);
    g_splash->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place = g_splash->frameGeometry();
        place.moveCenter(screen->availableGeometry().center());
        g_splash->move(place.topLeft());
    }
    g_splash->show();
    // Start-up keeps the event loop busy: paint the splash now.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CloseSplash() {
    if (g_splash) {
        g_splash->close();
        // Clearing the pointer at once makes IsSplashShown false even before the deferred delete
        // happens.
        g_splash = nullptr;
    }
}

bool IsSplashShown() {
    return g_splash && g_splash->isVisible();
}
