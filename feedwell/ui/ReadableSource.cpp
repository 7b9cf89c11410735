#include "feedwell/ui/ReadableSource.h"

#include <utility>

#include <wx/evtloop.h>

ReadableSource::ReadableSource(int fd, std::function<void()> onReadable)
    : onReadable_(std::move(onReadable)),
      source_(wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_INPUT)) {}

ReadableSource::~ReadableSource() = default;

void ReadableSource::OnReadWaiting() noexcept { onReadable_(); }
