"""The page's frames as the benchmarks see them: a hook on the page's
drawFrame that notes, for every frame drawn with a new picture, the time
and a sum of the screen it shows (so a bench can tell when a key's
picture first reached the canvas). `into` names the JavaScript array the
[time, sum] pairs are pushed to."""


def frame_hook(into):
    return """
var page = Module.vorxPage, draw = page.drawFrame;
page.drawFrame = function (t) {
  var frames = window.vorx.frames;
  draw(t);
  if (window.vorx.frames === frames) return;
  var s = window.vorx.screen(), sum = 0;
  for (var i = 0; i < s.length; ++i) sum = (sum * 31 + s[i]) | 0;
  %s.push([performance.now(), sum]);
};
""" % into
