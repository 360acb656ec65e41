/*
 * Edits the metrics port and address in a load, check and save cycle. load() fills the two boxes
 * from the store, problem() judges the address text, and save() writes both values without
 * checking them. A caller therefore has to ask problem() before save().
 */
#include "monitor/shell/metricssettingsbox.h"

#include "common/settingsstore.h"
#include "common/storedvalues.h"
#include "monitor/metrics/listenaddress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

MetricsSettingsBox::MetricsSettingsBox(QWidget *parent) : QGroupBox(QStringLiteral("Metriky pre Prometheus"), parent)
{
    port = new QSpinBox;
    port->setRange(0, 65535);
    // Qt shows this text in place of the number at the minimum, so 0 reads as "vypnuté".
    port->setSpecialValueText(QStringLiteral("vypnuté"));
    address = new QLineEdit;
    address->setPlaceholderText(QStringLiteral("127.0.0.1"));
    // One row: the section stays low, so more of the page shows without scrolling.
    auto *row = new QHBoxLayout(this);
    auto *portLabel = new QLabel(QStringLiteral("Port:"));
    portLabel->setBuddy(port);
    auto *addressLabel = new QLabel(QStringLiteral("Adresa:"));
    addressLabel->setBuddy(address);
    row->addWidget(portLabel);
    row->addWidget(port);
    row->addSpacing(12);
    row->addWidget(addressLabel);
    row->addWidget(address, 1);
}

void MetricsSettingsBox::load()
{
    port->setValue(metricsPort());
    address->setText(metricsAddress());
}

QString MetricsSettingsBox::problem() const
{
    const QString text = address->text().trimmed();
    // Spaces alone count as blank, and blank text is accepted without being parsed.
    return text.isEmpty() ? QString() : ListenAddress::parse(text).problem;
}

void MetricsSettingsBox::save() const
{
    // The values are written one after the other: when this write throws, the address is not
    // written.
    WriteSetting(QString::number(port->value()), setsSection(), QStringLiteral("MetricsPort"));
    WriteSetting(address->text().trimmed(), setsSection(), QStringLiteral("MetricsAddress"));
}
