#pragma once

#include <QDialog>
#include <QString>

#include "base/text/encoding.h"

// A file's properties: name, folder, size, encoding and line ends, line count, dates and
// permissions, with a button that opens the containing folder in the desktop's file manager.
// The encoding is the one the file is read in with `options`.
class CFilePropertiesDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CFilePropertiesDialog)

public:
    explicit CFilePropertiesDialog(const QString& path, const TextReadOptions& options = {},
                                   QWidget* parent = nullptr);
};

// Shows the properties window of a file; false when it could not be shown.
bool ShowProperties(const QString& path, const TextReadOptions& options, QWidget* parent);
