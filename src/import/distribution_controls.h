#pragma once
// The part of the import window that the materiality distribution reads and
// writes: the trial balance box, the journal's name and field lists, the
// period and the progress bar. The window derives from it, so the
// distribution needs nothing else of the window and the window's code calls
// the distribution, never the other way round.

class QComboBox;
class QDateEdit;
class QLabel;

namespace shell {
class ponstatus;
}
namespace ui {
class Form;
}

namespace textimport {

class TextBox;
struct ServerLogin;

class DistributionControls {
public:
    TextBox* Text2 = nullptr;  // the trial balance file
    QLabel* Label7 = nullptr;  // the journal's alias; a click picks a journal file
    // The journal's fields: debit and credit account, date, credit and debit sum.
    QComboBox *Combo2 = nullptr, *Combo3 = nullptr, *Combo4 = nullptr, *Combo5 = nullptr, *Combo6 = nullptr;
    QDateEdit *TXTDate1 = nullptr, *TXTDate2 = nullptr;  // the period
    shell::ponstatus* Ponstatus1 = nullptr;

    virtual ui::Form& form() = 0;  // the window itself: caption and members
    virtual ServerLogin login() = 0;  // the server of the window's settings

protected:
    ~DistributionControls() = default;
};

}  // namespace textimport
