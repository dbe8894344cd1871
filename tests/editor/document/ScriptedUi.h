// A main window for tests: scripted answers to the save prompt and file dialogs, recorded messages.
#pragma once

#include "editor/terrain/DocumentUi.h"

#include <deque>
#include <string>
#include <vector>

// Stands in for the main window. Each prompt or dialog is recorded, and its answer is taken from
// the scripted queues.
class ScriptedUi : public DocumentUi {
public:
    // Answers are used front first. When they run out, askSaveChanges returns Cancel.
    std::deque<SaveAnswer> answers;
    // Dialog choices are used front first by both file dialogs. When they run out, each returns a
    // default FileDialogChoice.
    std::deque<FileDialogChoice> choices;
    // Each entry is stored as "title|text", so tests can match both at once.
    std::vector<std::string> prompts;
    std::vector<std::string> messages;
    std::vector<FileDialogRequest> saveRequests;
    std::vector<FileDialogRequest> openRequests;
    // Starts as "untouched" so a test can tell whether setCaption was ever called.
    std::string caption = "untouched";
    // Counts calls to showNewTerrainDialog.
    int newDialogs = 0;

    SaveAnswer askSaveChanges(const std::string& text, const std::string& title) override
    {
        prompts.push_back(title + "|" + text);
        // Only a scripted answer is removed, and an empty queue stays empty.
        SaveAnswer a = answers.empty() ? SaveAnswer::Cancel : answers.front();
        if (!answers.empty()) answers.pop_front();
        return a;
    }
    void showExclamation(const std::string& text, const std::string& title) override
    {
        messages.push_back(title + "|" + text);
    }
    FileDialogChoice showSaveDialog(const FileDialogRequest& request) override
    {
        saveRequests.push_back(request);
        return next();
    }
    FileDialogChoice showOpenDialog(const FileDialogRequest& request) override
    {
        openRequests.push_back(request);
        return next();
    }
    void setCaption(const std::string& text) override { caption = text; }
    void showNewTerrainDialog() override { ++newDialogs; }

    // Builds a choice with path and name and its first member false.
    static FileDialogChoice chose(const std::string& path, const std::string& name)
    {
        return FileDialogChoice{false, path, name};
    }

private:
    FileDialogChoice next()
    {
        // An empty queue gives a value-initialized choice.
        if (choices.empty()) return FileDialogChoice{};
        FileDialogChoice c = choices.front();
        choices.pop_front();
        return c;
    }
};
