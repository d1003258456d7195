#pragma once
// What the road benchmarks share: prompts that answer every question Yes,
// draw no progress and print each box's text, and the audit-file window's
// stand-in that owns the windows a road opens.

#include "ui/forms.h"
#include "ui/prompts.h"

#include <cstdio>

class Quiet : public ui::Prompts {
public:
    ui::Answer message(const ui::Message& m) override {
        std::fprintf(stderr, "box: %s\n", qPrintable(m.text));
        return ui::Answer::Yes;
    }
    void wait(const QString&, double) override {}
    void wait_clear() override {}
    void status(const QString&) override {}
    void status_visible(bool) override {}
    void run_modal(QWidget*) override {}
};

class Owner : public ui::Form {
public:
    Owner() : ui::Form(QStringLiteral("auditmain_bench")) {}
};
