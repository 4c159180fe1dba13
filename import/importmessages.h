#pragma once
// What the user is told about a model import that stored nothing: the one
// place that turns an import's outcome into words, for the windows (message
// boxes) and for the command line (one line). Shown only once the import has
// ended, never while it holds the catalog.
#include "import/pdmimport.h"

#include <QList>
#include <QString>

struct UserMessage {
    QString title; // empty: the application's title
    QString text;
    unsigned flags = 0; // msgbox:: icon and buttons
};

struct FailureWords {
    QList<UserMessage> messages; // shown in this order
    QString openTarget;          // a help page handed to the desktop after them
    QString line;                // the command line's one line
};

[[nodiscard]] FailureWords failureWords(const ImportFailure &failure);

// Shows the messages and opens the target, through the prompter.
void tellUser(const FailureWords &words);

// The question asked before a model file already in the project is read again.
[[nodiscard]] UserMessage rereadQuestion(const QString &source);
// A look-up that needs the user's confirmation becomes Known or Declined by the
// answer to rereadQuestion, asked through the prompter; any other look-up is
// returned as it is. For the callers that have a user, before the import reads.
[[nodiscard]] ModelLookup confirmReread(const ModelLookup &found, const QString &source);

// After an import: tells the user why it stored nothing, unless it was
// declined. True when the model was stored.
// With nameTheFile (a batch of several files) every message names its file.
bool tellImportOutcome(const ImportResult &result, bool nameTheFile = false);
