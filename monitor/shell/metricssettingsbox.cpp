#include "metricssettingsbox.h"

#include "globa.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

MetricsSettingsBox::MetricsSettingsBox(QWidget *parent)
    : QGroupBox(QStringLiteral("Metriky pre Prometheus"), parent)
{
    port = new QSpinBox;
    port->setRange(0, 65535);
    port->setSpecialValueText(QStringLiteral("vypnuté"));
    address = new QLineEdit;
    address->setPlaceholderText(QStringLiteral("127.0.0.1"));
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Port:"), port);
    form->addRow(QStringLiteral("Adresa:"), address);
}

void MetricsSettingsBox::load()
{
    port->setValue(MetricsPort());
    address->setText(MetricsAddress());
}

void MetricsSettingsBox::save() const
{
    WriteSetting(QString::number(port->value()), SetsSection(), QStringLiteral("MetricsPort"));
    WriteSetting(address->text().trimmed(), SetsSection(), QStringLiteral("MetricsAddress"));
}
