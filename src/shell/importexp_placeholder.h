#pragma once
// Stands for the import window until it exists: it says so, and closing it
// ends the program as the import window's closing does.

#include "ui/form.h"

namespace shell {

class ImportexpPlaceholder : public ui::Form {
    Q_OBJECT
public:
    ImportexpPlaceholder();

protected:
    void Destroy() override;
};

void register_importexp_placeholder();

}  // namespace shell
