#pragma once

#include "Fragment.h"

#include <string>

namespace QV::Template {

/// A placeholder printing the value its node holds under `name` (nothing when unset).
class Property : public Fragment {
public:
    explicit Property(std::string name);

    void render(Output& output, const Dictionary& dictionary) const override;
    std::unique_ptr<Fragment> copy() const override;

    const std::string& name() const noexcept { return name_; }

private:
    std::string name_;
};

} // namespace QV::Template
