#pragma once
#include "dbquery.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// The login: checks a user against tuser and applies that user's rights rows
// to the main window's ribbon.
class Tflogin : public QDialog
{
    Q_OBJECT
public:
    explicit Tflogin(QWidget *parent = nullptr);
    ~Tflogin() override;

    QLineEdit *cxTextEdit1 = nullptr;   // user
    QLineEdit *cxTextEdit2 = nullptr;   // password
    QPushButton *blogin = nullptr;
    QPushButton *bbatal = nullptr;
    Query ADOQuery1;

public slots:
    void bloginClick();
    void bbatalClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    bool cxTextEdit1KeyDown(QKeyEvent *key);
    bool cxTextEdit2KeyDown(QKeyEvent *key);
    void ApplyMenuRights();
};

extern Tflogin *flogin;
