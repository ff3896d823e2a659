/*
 * Declares the information dialog, whose labels and Ok button are public and created by its
 * constructor, and the global pointer to its first instance.
 */
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// Fixed information about the program.
class Tfinfo : public QDialog
{
    Q_OBJECT
public:
    explicit Tfinfo(QWidget *parent = nullptr);
    ~Tfinfo() override;

    QLabel *lbltitle = nullptr;
    QLabel *lblsubtitle = nullptr;
    QLabel *lblheading = nullptr;
    QLabel *lbltext = nullptr;
    QPushButton *btnkeluar = nullptr;

public slots:
    void btnkeluarClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
};

extern Tfinfo *finfo;
