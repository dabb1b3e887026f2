// Vector commands: two-dimensional float vectors and their angles in degrees.
#include "caos/caosVM.h"

#include <cmath>

namespace {
// Pi as the vector commands compute it, in single precision.
float pi() {
    return 4.0f * std::atan(1.0f);
}

// The vector in a variable that must already hold one.
caosVar& vectorVariable(caosVM& vm) {
    caosVar& var = vm.varOperand();
    if (!var.hasVector())
        throw badParamException();
    return var;
}
} // namespace

void c_VEC_SETV(caosVM& vm) {
    Vector<float> src = vm.popVector();
    vm.varOperand().setVector(src);
}

void c_VEC_ADDV(caosVM& vm) {
    Vector<float> vec = vm.popVector();
    caosVar& var = vectorVariable(vm);
    var.setVector(var.getVector() + vec);
}

void c_VEC_SUBV(caosVM& vm) {
    Vector<float> vec = vm.popVector();
    caosVar& var = vectorVariable(vm);
    var.setVector(var.getVector() - vec);
}

void c_VEC_MULV(caosVM& vm) {
    float factor = vm.popFloat();
    caosVar& var = vectorVariable(vm);
    var.setVector(var.getVector() * factor);
}

/// VEC: GETC: the components as floats; the two variables go back x first.
void c_VEC_GETC(caosVM& vm) {
    varParam y(vm);
    varParam x(vm);
    Vector<float> vec = vm.popVector();
    x->setFloat(vec.x);
    y->setFloat(vec.y);
}

void v_VEC_MAKE(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    vm.setResult(caosVar(Vector<float>(x, y)));
}

void v_VEC_NULL(caosVM& vm) {
    vm.setResult(caosVar(Vector<float>(0.0f, 0.0f)));
}

void v_VEC_UNIT(caosVM& vm) {
    float angle = vm.popFloat();
    float r = pi() * angle / 180.0f;
    vm.setResult(caosVar(Vector<float>(std::cos(r), std::sin(r))));
}

void v_VEC_MAGN(caosVM& vm) {
    vm.setResult(caosVar(vm.popVector().getMagnitude()));
}

/// VEC: ANGL: degrees from the positive x axis towards the positive y axis, in (-180, 180].
void v_VEC_ANGL(caosVM& vm) {
    Vector<float> v = vm.popVector();
    float angle;
    if (v.x == 0.0f) {
        angle = v.y > 0 ? 90.0f : (v.y < 0 ? -90.0f : 0.0f);
    } else {
        angle = std::atan(std::fabs(v.y / v.x)) * 180.0f / pi();
        if (v.x < 0)
            angle = 180.0f - angle;
        if (v.y < 0)
            angle = -angle;
    }
    if (angle == -180.0f)
        angle = 180.0f;
    vm.setResult(caosVar(angle));
}
