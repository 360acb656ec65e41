#include "monitor/shell/deferredpage.h"

#include <QVBoxLayout>

DeferredPage::DeferredPage(Maker make, QWidget *parent) : QWidget(parent), m_make(std::move(make))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QWidget *DeferredPage::content()
{
    if (!m_content) {
        m_content = m_make();
        layout()->addWidget(m_content);
        m_content->show();   // a child added to a page already shown would appear only a turn later
        emit made(m_content);
    }
    return m_content;
}

void DeferredPage::showEvent(QShowEvent *event)
{
    content();
    QWidget::showEvent(event);
}
