// What the grid building and generation stages report while they run: a status text and a bar.
#pragma once

#include <string>

class GenerationProgress {
public:
    virtual ~GenerationProgress() = default;
    // Shows the text in the status label and repaints it at once.
    virtual void setStatus(const std::string& text) = 0;
    virtual void setValue(float value) = 0;
    virtual void setMax(float max) = 0;
};

// Reports nowhere; for callers without a dialog.
class NoProgress : public GenerationProgress {
public:
    void setStatus(const std::string&) override {}
    void setValue(float) override {}
    void setMax(float) override {}
};
