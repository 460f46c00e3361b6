/*
 * Affine transforms stored as the six numbers a, b, c, d, tx, ty, which map a point to (a·x + c·y
 * + tx, b·x + d·y + ty). Concat applies its first transform and then its second. Invert hands back
 * its input when no inverse exists. A rectangle is mapped by standardizing it, transforming its
 * four corners, and taking their axis-aligned bounds.
 */
#include "platform/coregraphics/cg_affine_transform.h"

#include <cmath>

#include "platform/coregraphics/internal/clipped_polygon.h"

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                                        CGFloat ty) {
  return CGAffineTransform{a, b, c, d, tx, ty};
}

CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) {
  return CGAffineTransform{1, 0, 0, 1, tx, ty};
}

CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) {
  return CGAffineTransform{sx, 0, 0, sy, 0, 0};
}

CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
  CGFloat cosine = std::cos(angle);
  CGFloat sine = std::sin(angle);
  // A positive angle sends (1, 0) to (cos, sin).
  return CGAffineTransform{cosine, sine, -sine, cosine, 0, 0};
}

CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1,
                                          const CGAffineTransform& t2) {
  // For example, scale by 2 followed by translate by (3, 0) maps (1, 0) to (5, 0): a is 2 and tx
  // is 0·2 + 3.
  return CGAffineTransform{
      t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
      t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
      t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
  CGFloat determinant = t.a * t.d - t.b * t.c;
  // A singular matrix, such as scale(0, 1) with determinant 0, or a non-finite determinant returns
  // t unchanged, so callers cannot tell from the result alone.
  if (determinant == 0 || !std::isfinite(determinant)) return t;
  CGFloat a = t.d / determinant;
  CGFloat b = -t.b / determinant;
  CGFloat c = -t.c / determinant;
  CGFloat d = t.a / determinant;
  // The inverse's translation is (tx, ty) sent through the inverted linear part and then negated.
  return CGAffineTransform{a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}

bool CGAffineTransformIsIdentity(const CGAffineTransform& t) {
  return t == CGAffineTransformIdentity;
}

CGPoint CGPointApplyAffineTransform(const CGPoint& point, const CGAffineTransform& t) {
  return CGPoint{t.a * point.x + t.c * point.y + t.tx, t.b * point.x + t.d * point.y + t.ty};
}

CGRect CGRectApplyAffineTransform(const CGRect& rect, const CGAffineTransform& t) {
  // Standardizing first makes the max corners the far corners. All four corners are needed because
  // a rotation can send any of them to an extreme.
  CGRect box = CGRectStandardize(rect);
  const CGPoint corners[] = {
      CGPointApplyAffineTransform(box.origin, t),
      CGPointApplyAffineTransform({CGRectGetMaxX(box), box.origin.y}, t),
      CGPointApplyAffineTransform({box.origin.x, CGRectGetMaxY(box)}, t),
      CGPointApplyAffineTransform({CGRectGetMaxX(box), CGRectGetMaxY(box)}, t),
  };
  // Under rotation the box grows; a unit square turned by 45° gives a box about 1.414 wide.
  return coregraphics::internal::boundsOf(corners);
}

CGRect CGRectStandardize(const CGRect& rect) {
  CGRect result = rect;
  if (result.size.width < 0) {
    // For example, origin x 10 with width -4 becomes origin x 6 with width 4.
    result.origin.x += result.size.width;
    result.size.width = -result.size.width;
  }
  if (result.size.height < 0) {
    result.origin.y += result.size.height;
    result.size.height = -result.size.height;
  }
  return result;
}
