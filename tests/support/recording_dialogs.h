#pragma once
// A dialog service for tests: records every box and returns at once, so no test blocks on a
// modal box. Installs itself for its lifetime.
#include "platform/dialogs.h"

#include <string>
#include <vector>

namespace moxe::test {

struct RecordedBox {
    std::string caption; // CP949
    std::string text;    // CP949
    platform::MsgIcon icon;
};

class RecordingDialogs : public platform::DialogService {
public:
    RecordingDialogs() { platform::setDialogs(this); }
    ~RecordingDialogs() override { platform::setDialogs(nullptr); }
    void messageBox(std::string_view caption, std::string_view text,
                    platform::MsgIcon icon) override {
        boxes.push_back({std::string(caption), std::string(text), icon});
    }
    // Texts of the recorded boxes in UTF-8, for readable assertions.
    std::vector<std::string> textsUtf8() const;
    void clear() { boxes.clear(); }
    std::vector<RecordedBox> boxes;
};

} // namespace moxe::test
