// The city map's ground on the GPU: the engine sends it ready to draw, so
// one upload per answer and one draw call per run; moving and zooming only
// change uniforms.
const VERTEX = (wide) => `
attribute vec2 position;
attribute vec4 colour;
${wide ? 'attribute vec2 extrusion;\nattribute vec2 width;' : ''}
uniform vec2 viewCentre;
uniform float viewMpp;
uniform vec2 halfSize;
uniform float unitStep;
varying vec4 shade;
void main() {
  vec2 q = position * unitStep;
  ${wide ? 'q += extrusion / 4096.0 * max(width.x, width.y * viewMpp) / 256.0;' : ''}
  gl_Position = vec4((q - viewCentre) / viewMpp / halfSize, 0.0, 1.0);
  shade = colour;
}`;

const FRAGMENT = `
precision mediump float;
varying vec4 shade;
void main() {
  gl_FragColor = vec4(shade.rgb * shade.a, shade.a);
}`;

function compile(gl, type, source) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  return shader;
}

function program(gl, wide) {
  const p = gl.createProgram();
  gl.attachShader(p, compile(gl, gl.VERTEX_SHADER, VERTEX(wide)));
  gl.attachShader(p, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
  gl.bindAttribLocation(p, 0, 'position');
  gl.bindAttribLocation(p, 1, 'colour');
  if (wide) {
    gl.bindAttribLocation(p, 2, 'extrusion');
    gl.bindAttribLocation(p, 3, 'width');
  }
  gl.linkProgram(p);
  if (!gl.getProgramParameter(p, gl.LINK_STATUS)) return null;
  const at = (name) => gl.getUniformLocation(p, name);
  return { p, centre: at('viewCentre'), mpp: at('viewMpp'), half: at('halfSize'), step: at('unitStep') };
}

// The context and both programs, or null when WebGL is not there.
export function startGl(canvas) {
  let gl = null;
  try {
    gl = canvas.getContext('webgl', { antialias: true, premultipliedAlpha: true, alpha: false });
  } catch {
    gl = null;
  }
  if (!gl) return null;
  const flat = program(gl, false);
  const wide = program(gl, true);
  if (!flat || !wide) return null;
  return { gl, flat, wide, buffers: [gl.createBuffer(), gl.createBuffer()], runs: [], step: 1, anchor: [0, 0] };
}

export function upload(state, ground) {
  const { gl } = state;
  gl.bindBuffer(gl.ARRAY_BUFFER, state.buffers[0]);
  gl.bufferData(gl.ARRAY_BUFFER, ground.flat, gl.STATIC_DRAW);
  gl.bindBuffer(gl.ARRAY_BUFFER, state.buffers[1]);
  gl.bufferData(gl.ARRAY_BUFFER, ground.wide, gl.STATIC_DRAW);
  state.runs = ground.runs;
  state.step = ground.step;
  state.anchor = ground.anchor;
}

export function forget(state) {
  state.runs = [];
}

// A CSS colour as four numbers 0-1: #rgb, #rrggbb or the first three numbers of rgb()/rgba().
export function colourOf(text) {
  const s = String(text || '').trim();
  let m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(s);
  if (m) return [m[1], m[2], m[3]].map((h) => parseInt(h + h, 16) / 255);
  m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(s);
  if (m) return [m[1], m[2], m[3]].map((h) => parseInt(h, 16) / 255);
  m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/i.exec(s);
  if (m) {
    const v = [m[1], m[2], m[3]].map((n) => Number(n) / 255);
    if (v.every(Number.isFinite)) return v;
  }
  return null;
}

export function drawGround(state, view, box, land) {
  const { gl } = state;
  gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
  const [r, g, b] = colourOf(land) || [0, 0, 0];
  gl.clearColor(r, g, b, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.enable(gl.BLEND);
  gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  const offsets = [0, 0];
  for (const [wide, count] of state.runs) {
    const prog = wide ? state.wide : state.flat;
    gl.useProgram(prog.p);
    gl.uniform2f(prog.centre, view.cx - state.anchor[0], view.cy - state.anchor[1]);
    gl.uniform1f(prog.mpp, view.mpp);
    gl.uniform2f(prog.half, box.W / 2, box.H / 2);
    gl.uniform1f(prog.step, state.step);
    gl.bindBuffer(gl.ARRAY_BUFFER, state.buffers[wide]);
    const stride = wide ? 16 : 8;
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.SHORT, false, stride, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 4, gl.UNSIGNED_BYTE, true, stride, wide ? 12 : 4);
    if (wide) {
      gl.enableVertexAttribArray(2);
      gl.vertexAttribPointer(2, 2, gl.SHORT, false, stride, 4);
      gl.enableVertexAttribArray(3);
      gl.vertexAttribPointer(3, 2, gl.SHORT, false, stride, 8);
    } else {
      gl.disableVertexAttribArray(2);
      gl.disableVertexAttribArray(3);
    }
    if (count > 0) gl.drawArrays(gl.TRIANGLES, offsets[wide], count);
    offsets[wide] += count;
  }
}
