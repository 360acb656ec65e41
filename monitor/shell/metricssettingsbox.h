#pragma once

#include <QGroupBox>
#include <QString>

class QLineEdit;
class QSpinBox;

// The metrics endpoint's two values in the store, for the page of further settings: the port
// (0: off) and the address to listen on. They take effect at the next start of the monitor.
class MetricsSettingsBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit MetricsSettingsBox(QWidget *parent = nullptr);

    void load();
    // Why the address cannot be listened on, in Slovak; empty when it can (empty: the default).
    QString problem() const;
    void save() const;   // throws StoreError

    QSpinBox *port = nullptr;
    QLineEdit *address = nullptr;
};
