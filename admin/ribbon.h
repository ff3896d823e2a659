#pragma once
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

// One named group of a ribbon page holding one large button (icon above
// caption). Its objectName is stored data in the rights table, so it must not
// change.
class RibbonToolBar : public QFrame
{
    Q_OBJECT
public:
    RibbonToolBar(const QString &name, const QString &caption, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    QToolButton *button() const { return m_button; }
    QToolButton *setButton(const QString &name, const QString &caption, const QIcon &icon);

    // Shown or hidden by the rights, whether or not its page is the one on screen.
    bool isShown() const { return !isHidden(); }
    void setShown(bool shown) { setVisible(shown); }

private:
    QString m_caption;
    QToolButton *m_button = nullptr;
    QLabel *m_captionLabel = nullptr;
};

// One page of the ribbon: its toolbars from left to right.
class RibbonPage : public QWidget
{
    Q_OBJECT
public:
    RibbonPage(const QString &name, const QString &caption, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    RibbonToolBar *addToolBar(const QString &name, const QString &caption);
    const QList<RibbonToolBar *> &toolBars() const { return m_toolBars; }

private:
    QString m_caption;
    QList<RibbonToolBar *> m_toolBars;
};

// The ribbon across the top of the main window: a tab bar whose tabs can be
// hidden one by one, over the pages. Pages keep the order they were added in;
// the login and the users window walk them by index.
class Ribbon : public QWidget
{
    Q_OBJECT
public:
    explicit Ribbon(QWidget *parent = nullptr);

    RibbonPage *addPage(const QString &name, const QString &caption);
    int pageCount() const { return int(m_pages.size()); }
    RibbonPage *page(int index) const { return m_pages.value(index); }

    bool isTabVisible(int index) const;
    void setTabVisible(int index, bool visible);

    int currentIndex() const;
    void setCurrentIndex(int index);

    QTabBar *tabBar() const { return m_tabs; }

private:
    QTabBar *m_tabs;
    QStackedWidget *m_stack;
    QList<RibbonPage *> m_pages;
};
