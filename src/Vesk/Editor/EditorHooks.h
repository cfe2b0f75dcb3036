#pragma once

#include "Editor/CompletionResult.h"
#include "Editor/EditorCommand.h"
#include "Editor/HistoryDirection.h"
#include "Editor/HoverContent.h"
#include "Editor/HoverRequest.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace vesk {

// What a host plugs into an editor. Each hook turns a feature on; an empty
// one turns it off for that editor. Lines are 1-based. The providers answer
// asynchronously: they call `reply` once, on the main thread, and never
// after `context` is destroyed.
struct EditorHooks {
    template <typename T>
    using Reply = std::function<void(std::optional<T>)>;

    using ToggleBreakpoint = std::function<void(int line)>;
    using Command = std::function<void(EditorCommand command)>;
    // The older or newer history entry, or nothing.
    using History = std::function<std::optional<QString>(HistoryDirection direction)>;
    using CompletionProvider =
        std::function<void(const QString &text, QObject *context, Reply<CompletionResult> reply)>;
    using SignatureProvider = std::function<void(const QString &name, QObject *context, Reply<QString> reply)>;
    using HoverProvider =
        std::function<void(const HoverRequest &request, QObject *context, Reply<HoverContent> reply)>;
    using JumpToDefinition = std::function<void(const HoverRequest &request)>;

    // A click in the gutter.
    ToggleBreakpoint onToggleBreakpoint;
    Command onCommand;
    // Up and Down in the console input.
    History onHistory;
    CompletionProvider completionProvider;
    SignatureProvider signatureProvider;
    HoverProvider hoverProvider;
    // Ctrl-click on a name.
    JumpToDefinition onJumpToDefinition;
    // When set and true, Return in a console editor submits at once,
    // without asking whether the input is complete: R is waiting for input.
    std::function<bool()> returnSubmitsAtOnce;
};

} // namespace vesk
