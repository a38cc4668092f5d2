#pragma once

#include <QDialog>

#include "base/stats/statistics.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

// The filter dialog of the statistics window: which words to keep ("output more", "output
// less", "output without this"), whether the value is a word or a number, "with this", and
// the value. It edits the settings object it is given.
class CStatDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CStatDlg)

public:
    CStatDlg(CFilterSettings& settings, QWidget* parent = nullptr);

    void accept() override;

private:
    void UpdateWithThis();

    CFilterSettings& m_settings;
    QButtonGroup* m_mode;
    QButtonGroup* m_kind;
    QCheckBox* m_withThis;
    QLineEdit* m_value;
};

// The filter dialog port on CStatDlg.
class CQtFilterDialog final : public IFilterDialog {
public:
    explicit CQtFilterDialog(QWidget* parent) : m_parent(parent) {}
    bool Run(CFilterSettings& settings) override;

private:
    QWidget* m_parent;
};
