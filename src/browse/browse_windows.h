#pragma once
// The eight browse windows on the frame frmTest2: the imported table and the
// address book (brow41), the cell editors' results (brow11, brow1), the
// drill-down results of the window chain (test_form2ns, test_form2ns2), a
// table file from the file manager (brow4), a related table (brow6) and the
// sortable copy of a table (test_form2nk).

#include "browse/frmtest2.h"

namespace browse {

class brow41 : public frmTest2 {
    Q_OBJECT
public:
    brow41();
    core::Value lnnumpad = core::Value::logical(false);
    // Shows `alias` of `session` as the window does when it opens (a viewer
    // that holds the window inside itself calls this instead of opening it).
    void show_embedded(const QString& alias, int session);

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void Destroy() override;
};

class brow11 : public frmTest2 {
    Q_OBJECT
public:
    brow11();
};

// test_form2ns and test_form2ns2: the links of the window chain.
class test_form2ns : public frmTest2 {
    Q_OBJECT
public:
    explicit test_form2ns(bool second = false);
    bool second_copy() const { return second_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;

private:
    bool second_;
};

class brow1 : public frmTest2 {
    Q_OBJECT
public:
    brow1();
    resizer* Resizer1 = nullptr;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void LostFocus() override;
    void Destroy() override;
};

class brow4 : public frmTest2 {
    Q_OBJECT
public:
    brow4();
    core::Value lnnumpad = core::Value::logical(false);

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;
};

class brow6 : public frmTest2 {
    Q_OBJECT
public:
    brow6();

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;
};

class test_form2nk : public frmTest2 {
    Q_OBJECT
public:
    test_form2nk();
    QString ctable, scelect;
    core::Value lcalias = core::Value::logical(false);

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void Destroy() override;
};

// What a drill-down selection of `host` does to show its result: publishes
// the hand-over values, puts the host's table in the first empty slot,
// opens test_form2ns (test_form2ns2 below a top-level window) bound to a new
// global under a unique name with the 19 (grouped: 20) arguments, registers
// it with the task bar and empties the slot again. The result table must be
// selected in the host's session. Answers the new window.
frmTest2* open_result_window(frmTest2& host, const QString& caption, bool grouped = false);

// The two halves of that opening, for selections with slot rules of their
// own: the hand-over values a1 to a7 and lc_name the new window reads (a6
// the table it names), and the window itself opened with its slot number and
// the condition it carries.
void publish_result_handover(frmTest2& host, const QString& table, const QString& caption);
frmTest2* open_level_window(frmTest2& host, int slot, const QString& condition, bool grouped);

// Registers the browse windows and the relation dialog with the window
// registry, and makes the result viewer show its table in a browse window.
void register_browse_forms();

}  // namespace browse
