#include "Logging.h"

namespace vesk {

// Warnings and worse show as before; debug messages only when switched on.
Q_LOGGING_CATEGORY(logR, "vesk.r", QtWarningMsg)
Q_LOGGING_CATEGORY(logKernel, "vesk.kernel", QtWarningMsg)
Q_LOGGING_CATEGORY(logAgents, "vesk.agents", QtWarningMsg)
Q_LOGGING_CATEGORY(logMCP, "vesk.mcp", QtWarningMsg)
Q_LOGGING_CATEGORY(logDocuments, "vesk.documents", QtWarningMsg)
Q_LOGGING_CATEGORY(logPlots, "vesk.plots", QtWarningMsg)

} // namespace vesk
