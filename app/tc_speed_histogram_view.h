// A histogram of a class's speeds: how many pupils' median speeds fall in
// each band of 10 characters per minute, with the grade ladder's steps
// drawn as labelled lines across it (each with its name, so the bands are
// not told by colour alone). Views draw from data pushed in.
#ifndef TC_SPEED_HISTOGRAM_VIEW_H
#define TC_SPEED_HISTOGRAM_VIEW_H

#include <QList>
#include <QWidget>

class TCSpeedHistogramView : public QWidget
{
  public:
    explicit TCSpeedHistogramView(QWidget *parent = nullptr);

    // The speeds (characters per minute), one per pupil; redraws.
    void setSpeeds(const QList<double> &cpm);
    // How many speeds fall in each 10-wide bin from 0 (the last bin takes
    // everything above).
    const QList<int> &bins() const { return counts; }

    QSize sizeHint() const override { return QSize(360, 180); }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QList<int> counts;
};

#endif
