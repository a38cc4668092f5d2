#pragma once

#include <QDialog>
#include <QString>

// A file's properties: name, folder, size, line count, dates and permissions, with a button
// that opens the containing folder in the desktop's file manager.
class CFilePropertiesDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CFilePropertiesDialog)

public:
    explicit CFilePropertiesDialog(const QString& path, QWidget* parent = nullptr);
};

// Shows the properties window of a file; false when it could not be shown.
bool ShowProperties(const QString& path, QWidget* parent);
