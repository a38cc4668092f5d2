/*
 * Builds a modal dialog that lists a path's properties in a form: name and folder, then size, text
 * encoding, line ends and a line count for anything that is not a folder, then dates, permissions
 * and owner. The line count runs as a thread-pool task. Its result reaches the label only through
 * a QFutureWatcher owned by the dialog, whose finished signal is handled on the GUI thread.
 * ShowProperties builds the dialog on the stack and hands it to ExecModal.
 */
#include "gui/mainwnd/filepropertiesdialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "base/fileutil/fileutil.h"
#include "base/io/linebuffer.h"
#include "base/text/encoding.h"
#include "gui/common/icons.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"

namespace {

// Renders the nine permission bits as owner, group and other triplets, each letter or '-'. For
// example, ReadOwner, WriteOwner, ReadGroup and ReadOther give rw-r--r--.
QString PermissionText(QFileDevice::Permissions p) {
    auto bit = [&](QFileDevice::Permission flag, char c) {
        return p.testFlag(flag) ? QLatin1Char(c) : QLatin1Char('-');
    };
    QString text;
    text += bit(QFileDevice::ReadOwner, 'r');
    text += bit(QFileDevice::WriteOwner, 'w');
    text += bit(QFileDevice::ExeOwner, 'x');
    text += bit(QFileDevice::ReadGroup, 'r');
    text += bit(QFileDevice::WriteGroup, 'w');
    text += bit(QFileDevice::ExeGroup, 'x');
    text += bit(QFileDevice::ReadOther, 'r');
    text += bit(QFileDevice::WriteOther, 'w');
    text += bit(QFileDevice::ExeOther, 'x');
    return text;
}

// Every value label is owned by the dialog, can be selected and copied with the mouse, and wraps
// so that long folder paths stay inside the form.
QLabel* Value(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

}  // namespace

CFilePropertiesDialog::CFilePropertiesDialog(const QString& path, const TextReadOptions& options,
                                             QWidget* parent)
    : QDialog(parent) {
    const QFileInfo info(path);
    setWindowTitle(tr("%1 Properties").arg(info.fileName()));
    setObjectName(QStringLiteral("CFilePropertiesDialog"));
    // A default-constructed locale formats both dates in the user's default language and style.
    const QLocale locale;
    auto* form = new QFormLayout;
    form->addRow(tr("Name:"), Value(info.fileName(), this));
    form->addRow(tr("Folder:"), Value(info.absolutePath(), this));
    // A folder gets only a Type row; the size, encoding, line-end and line-count rows apply to
    // everything else.
    if (info.isDir()) {
        form->addRow(tr("Type:"), Value(tr("Folder"), this));
    } else {
        form->addRow(tr("Size:"), Value(ToQt(FormatSize(FromQt(path), false)), this));
        // Judged from the first 64 KB only: quick enough for the dialog to wait for it.
        if (TextFileInfo text; info.isFile() && DescribeTextFile(FromQt(path), text, options)) {
            QString encoding = ToQt(text.encoding.name);
            // A nonzero markSize means the file begins with a byte-order mark, so the encoding
            // name gets that suffix.
            if (text.encoding.markSize > 0) {
                encoding += tr(" with byte-order mark");
            }
            form->addRow(tr("Encoding:"), Value(encoding, this));
            form->addRow(tr("Line ends:"),
                         Value(QString::fromLatin1(LineEndsName(text.lineEnds)), this));
        }
        // Counting reads the whole file: done aside so that a large file never freezes the
        // window. The count is dropped when the dialog has gone before it is done.
        QLabel* lines = Value(tr("counting..."), this);
        form->addRow(tr("Lines:"), lines);
        auto* counting = new QFutureWatcher<int32_t>(this);
        // The label is the connection's context, so the slot disappears with it; result() is read
        // only after finished, when it no longer waits.
        connect(counting, &QFutureWatcher<int32_t>::finished, lines, [lines, counting] {
            lines->setText(ToQt(FormatNumber(counting->result(), true)));
        });
        counting->setFuture(
            QtConcurrent::run([file = FromQt(path), options] {
                return CountFileLines(file, &options);
            }));
    }
    form->addRow(tr("Modified:"),
                 Value(locale.toString(info.lastModified(), QLocale::LongFormat), this));
    // birthTime is invalid where the file system keeps no creation time, hence the fallback text.
    const QDateTime created = info.birthTime();
    form->addRow(tr("Created:"),
                 Value(created.isValid() ? locale.toString(created, QLocale::LongFormat)
                                         : tr("not recorded by the file system"),
                       this));
    // Readable and writable are judged for the current user. For example, a file only its owner
    // may read and write shows "rw-------  (readable, writable)".
    form->addRow(tr("Permissions:"),
                 Value(QStringLiteral("%1  (%2%3)")
                           .arg(PermissionText(info.permissions()),
                                info.isReadable() ? tr("readable") : tr("not readable"),
                                info.isWritable() ? tr(", writable") : tr(", read-only")),
                       this));
    form->addRow(tr("Owner:"), Value(info.owner(), this));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* open =
        buttons->addButton(tr("Open Containing &Folder"), QDialogButtonBox::ActionRole);
    open->setIcon(Icons::ForButton(Icons::Button::Browse));
    const QString folder = info.absolutePath();
    connect(open, &QPushButton::clicked, this,
            [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    // Close has the reject role, so pressing it ends the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// Returns true in every case once the dialog has run.
bool ShowProperties(const QString& path, const TextReadOptions& options, QWidget* parent) {
    CFilePropertiesDialog dialog(path, options, parent);
    ExecModal(dialog);
    return true;
}
