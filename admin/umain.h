#pragma once
#include "apppaths.h"
#include "dbquery.h"

#include <QImage>
#include <QMainWindow>
#include <QObject>
#include <QWidget>

class QLabel;
class OfficeImage;
class QToolButton;
class Ribbon;

// Shows a window opened from the ribbon modally: the rest of the program
// cannot be used until it closes. It does not wait in a loop of its own,
// since nothing runs after a window is opened; the caller returns at once.
void ShowModal(QWidget *form);

// Creates the window behind instance on its first use, owned by the main
// window (so it lives until the program ends), and shows it modally. A window
// that frees itself when it closes (Qt::WA_DeleteOnClose) leaves instance
// null again, so the next press creates a new one.
template <class Form>
Form *OpenForm(Form *&instance, QWidget *owner)
{
    if (!instance)
        instance = new Form(owner);
    ShowModal(instance);
    return instance;
}

// The warning the login and identity windows give when the database fails
// them, worded by where the database lies.
void ShowConnectionLost();

class Tfmain : public QMainWindow
{
    Q_OBJECT
public:
    // programDir is the folder the program looks beside for its database,
    // configuration file and wallpaper. The data module (fmodul) must exist
    // first: creating the window connects to the database.
    explicit Tfmain(const QString &programDir = ProgramDir(), QWidget *parent = nullptr);
    ~Tfmain() override;

    // Where the database lies; decided once, at creation.
    bool IsServer() const { return m_isServer; }
    const QString &DatabasePath() const { return m_databasePath; }

    QString StatusText(int panel) const;

    // Hides the tabs of "Master", "Setting" and "Admin"; toolbars stay as they are.
    void HideMenuPages();

    // Reads walpaper/walpaper.png beside the program into AdvOfficeImage1
    // (also after the wallpaper window has written a new one).
    void LoadWallpaper();

    Ribbon *AdvToolBarPager1 = nullptr;
    QToolButton *AdvGlowButton7 = nullptr;
    OfficeImage *AdvOfficeImage1 = nullptr;
    // The login reads the user's rights rows through it.
    Query adqry;

public slots:
    void AdvGlowButton8Click();
    void AdvGlowButton7Click();
    void AdvGlowButton5Click();
    void AdvGlowButton2Click();
    void AdvGlowButton3Click();
    void AdvGlowButton4Click();
    void AdvGlowButton6Click();
    void AdvGlowButton12Click();
    void AdvGlowButton11Click();
    void AdvGlowButton10Click();
    void AdvGlowButton9Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildRibbon();
    void BuildStatusBar();
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool &CanClose);

    QString m_programDir;
    bool m_isServer = false;
    QString m_databasePath;
    QLabel *m_panels[2] = {nullptr, nullptr};
};

extern Tfmain *fmain;

// The administration program's icon: a bell on a tile in the ribbon's style.
QIcon VelmorIcon();
