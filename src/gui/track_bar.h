// The track bar of the "Video" tab: a slider over the frames that marks the frames holding a
// recognised wheel (the frames the wheels were measured in), the left channel's above the
// groove and the right channel's below it.
#pragma once

#include <QSlider>
#include <array>
#include <vector>

namespace orvo {

class TTrackBar final : public QSlider {
  Q_OBJECT

 public:
  explicit TTrackBar(const QString& Name, QWidget* Parent = nullptr);
  // The frames of channel Channel's recognised wheels, each marked once.
  void SetMarks(int Channel, std::vector<int> Frames);
  const std::vector<int>& Marks(int Channel) const { return FMarks[Channel]; }
  // The control column the mark of Frame is drawn at: where the handle's middle stands on it.
  int MarkColumn(int Frame) const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  std::array<std::vector<int>, 2> FMarks;
};

}  // namespace orvo
