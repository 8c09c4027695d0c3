// libzavborva.so is made whole from the subsystem libraries; this file only
// gives the shared-library target a source of its own.
