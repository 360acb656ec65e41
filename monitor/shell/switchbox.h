#pragma once

#include <QCheckBox>

// A check box bound to a one-letter switch field: "Y" or "y" shows checked, "N" or "n"
// unchecked, anything else greyed (which counts as unchecked). A click only ever moves
// between checked and unchecked, and always stores "Y" or "N".
class SwitchBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit SwitchBox(const QString &text, QWidget *parent = nullptr);

    void showValue(const QString &value);
    // Greyed is not on: QCheckBox counts a partly checked box as checked.
    bool isOn() const { return checkState() == Qt::Checked; }
    QString value() const { return isOn() ? QStringLiteral("Y") : QStringLiteral("N"); }

protected:
    void nextCheckState() override;
};
