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

    // What a stage calls for every point: a progress without a bar is not called at all, so a run
    // without a dialog pays one test per point instead of a call.
    void reportValue(float value)
    {
        if (showsValues_) setValue(value);
    }
    bool showsValues() const { return showsValues_; }

protected:
    GenerationProgress() = default;
    explicit GenerationProgress(bool showsValues) : showsValues_(showsValues) {}

private:
    bool showsValues_ = true;
};

// Reports nowhere; for callers without a dialog.
class NoProgress : public GenerationProgress {
public:
    NoProgress() : GenerationProgress(false) {}
    void setStatus(const std::string&) override {}
    void setValue(float) override {}
    void setMax(float) override {}
};
