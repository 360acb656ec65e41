#pragma once

#include <QWidget>

#include <functional>

// A tab's page made when it is first shown or first asked for, so that the window opens
// without building the pages nobody has looked at yet. Until then it is an empty page of the
// size given to it.
class DeferredPage : public QWidget
{
    Q_OBJECT

public:
    using Maker = std::function<QWidget *()>;
    explicit DeferredPage(Maker make, QWidget *parent = nullptr);

    // The page, made now if it was not yet.
    QWidget *content();

signals:
    // The page is in place, shown or about to be: what its size needs can be read now.
    void made(QWidget *content);

protected:
    void showEvent(QShowEvent *event) override;

private:
    Maker m_make;
    QWidget *m_content = nullptr;
};
