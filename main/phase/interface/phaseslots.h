// The scene-view slots of Phase (56-208), one line each in slot order:
// X(slot, result, name, arguments), in two lists around slot 102. Each presents one scene value as
// the phase sees it; the classes that implement them are BasePhase, LeafPhase and PassThruPhase.
// Trackers and meshes are rows of their tables passed by pointer (-1 none); objects are ObjRef.
// Kept as one list so the interface and every class that fills it in cannot drift apart.
#pragma once

// X is a macro supplied by the user of the list and is expanded once per line. The argument list
// keeps its own parentheses, so its commas do not split it into several macro arguments and it can
// be pasted straight after the name. With X defined as "virtual result name args = 0;", the first
// line becomes "virtual int GetConstrain () = 0;". The slot number is only a token passed along
// and nothing here checks it, so keep numbers and line order in step by hand. Every line but the
// last needs its trailing backslash, and a double-slash comment inside the list would swallow the
// lines after it.
#define QM_PHASE_SCENE_SLOTS_A(X)                                                 \
  X(56, int, GetConstrain, ())                                                    \
  X(57, int, GetShotStart, (int shot))                                            \
  X(58, int, GetShotStop, (int shot))                                             \
  X(59, int, GetShotFrameByte, (int shot, int f))                                 \
  X(60, int, GetEnableRolling, (int shot))                                        \
  X(61, double, GetRollingShutter, (int shot))                                    \
  X(62, int, GetStereoType, (int shot))                                           \
  X(63, int, GetDominance, (int shot))                                            \
  X(64, ObjRef, GetStereoPartner, (const ObjRef* obj))                            \
  X(65, bool, IsStereo, (const ObjRef* obj))                                      \
  X(66, ObjRef, GetDominantOfPair, (const ObjRef* obj))                           \
  X(67, ObjRef, GetLeftOfPair, (const ObjRef* obj))                               \
  X(68, ObjRef, GetRightOfPair, (const ObjRef* obj))                              \
  X(69, void, GetStereoGeometry, (const ObjRef* obj, int f, StereoGeometry* out)) \
  X(70, int, GetStereoAxisMode, (int axis, int shot))                             \
  X(71, double, GetShotStereoWeightAt, (int axis, int shot, int f))               \
  X(72, int, GetShotFrameInt, (int shot, int f))                                  \
  X(73, int, GetLensMode, (const ObjRef* obj))                                    \
  X(74, int, GetCalcBits, (const ObjRef* obj))                                    \
  X(75, int, GetAdvLensType, (const ObjRef* obj))                                 \
  X(76, int, GetAdvLensParamMode, (int i, const ObjRef* obj))                     \
  X(77, int, AdvLensParamKeyCount, (int i, const ObjRef* obj))                    \
  X(78, int, FindAdvLensParamKey, (int i, const ObjRef* obj, int f))              \
  X(79, int, GetAdvLensParamKeyFrame, (int i, const ObjRef* obj, int j))          \
  X(80, int, GetAnamorphicDistanceMode, (const ObjRef* obj))                      \
  X(81, int, AnamorphicDistanceKeyCount, (const ObjRef* obj))                     \
  X(82, int, FindAnamorphicDistanceKey, (const ObjRef* obj, int f))               \
  X(83, int, GetAnamorphicDistanceKeyFrame, (const ObjRef* obj, int j))           \
  X(84, double, GetIdentiFOVWeight, (const ObjRef* obj))                          \
  X(85, double, GetDistanceConstraintAt, (const ObjRef* obj, int f))              \
  X(86, int, GetFilterMode, (const ObjRef* obj))                                  \
  X(87, double, GetFilterFrequencyAt, (const ObjRef* obj, int f))                 \
  X(88, double, GetFilterStrengthAt, (const ObjRef* obj, int f))                  \
  X(89, int, GetSolveMode, (const ObjRef* obj))                                   \
  X(90, int, GetSolveDirection, (const ObjRef* obj))                              \
  X(91, int, GetSlowSure, (const ObjRef* obj))                                    \
  X(92, int, GetSolveBeginAuto, (const ObjRef* obj))                              \
  X(93, int, GetSolveEndAuto, (const ObjRef* obj))                                \
  X(94, double, GetWorldSize, (const ObjRef* obj))                                \
  X(95, double, GetObjectWeight, (const ObjRef* obj))                             \
  X(96, int, GetNoFarConvert, (const ObjRef* obj))                                \
  X(97, int, GetTransitionFrames, (const ObjRef* obj))                            \
  X(98, int, GetSoftAnyLock, (const ObjRef* obj))                                 \
  X(99, int, GetSoftLockBits, (const ObjRef* obj, int f))                         \
  X(100, double, GetSoftWeightAt, (int channel, const ObjRef* obj, int f))        \
  X(101, void, SampleChannel,                                                     \
    (double* out, const int* frames, int count, int flags, int table, int row, int field))

// Slot 102 (GetOverrideFlags) has a shared body and sits between the lists.
#define QM_PHASE_SCENE_READS_B1(X)                                                             \
  X(103, int, GetFOV, (const ObjRef* obj, int f, double* fov))                                 \
  X(104, int, GetSeedFOVKey, (const ObjRef* obj, int f, double* fov))                          \
  X(105, int, GetSeedFOVFlag, (const ObjRef* obj, int f))                                      \
  X(106, int, IsSeed, (const int* trk))                                                        \
  X(107, int, GetBlipLinkFlag, (const int* trk))                                               \
  X(108, double, GetTrackerDist, (const int* trk))                                             \
  X(109, int, GetTrackerLockBits, (const int* trk))                                            \
  X(110, int, GetTrackerPos2D, (const int* trk, int f, double* u, double* v))                  \
  X(111, int, GetPolarity, (const int* trk))                                                   \
  X(112, int, GetTrackerWorldPos3D, (const int* trk, int f, Vector* out))                      \
  X(113, Transform, GetPose, (const ObjRef* obj, int f))                                       \
  X(114, int, GetPoseSolvedElseSeed, (const ObjRef* obj, int f, Transform* out, int* keyType)) \
  X(115, int, GetSeedPose, (const ObjRef* obj, int f, Transform* out, int* keyType))           \
  X(116, int, GetSolvedPose, (const ObjRef* obj, int f, Transform* out, int* keyType))         \
  X(117, int, GetPoseOfKind, (const ObjRef* obj, int f, Transform* out, int which))

// These two writes stand between the reads because their numbers do: 118 and 119 follow 117, and
// the next read is 120. Moving them into the later write list would change the order in which the
// combined list expands. The two take different pose forms: SetSolvedPose receives a Transform
// with a state and key flags, while SetPose receives a HexKey and a selector for the path, like
// the selector of GetPoseOfKind and GetPathKey. LeafPhase refuses both, so code that may run on
// top of it must not call them unless a writing phase lies in between.
#define QM_PHASE_SCENE_WRITES_B1(X)                                                            \
  X(118, void, SetSolvedPose,                                                                  \
    (const ObjRef* obj, int f, const Transform* pose, int state, int keyFlags))                \
  X(119, void, SetPose, (const ObjRef* obj, int f, const HexKey* pose, int which))

// Reads that return int and also fill a pointer usually split the answer: the value goes through
// the pointer and the return tells its state, so test the return before using the value.
// LeafPhase's GetSolvedFOVKey, for one, returns 0 and leaves fov unwritten when the object has no
// FOV list. FindShotStereoParamKey returns a key index, with -1 for no key at that frame, so 0 is
// a hit and not a failure. Tracker arguments are pointers to a row number, and an answer that is
// itself a tracker, such as GetOpposite, comes back as a plain row.
#define QM_PHASE_SCENE_READS_B2(X)                                                             \
  X(120, double, GetShotRate, (int shot))                                                      \
  X(121, double, GetBiasTime, (int shot))                                                      \
  X(122, int, GetSolveBegin, (const ObjRef* obj))                                              \
  X(123, int, GetSolveEnd, (const ObjRef* obj))                                                \
  X(124, double, GetRMSError, (const ObjRef* obj))                                             \
  X(125, bool, HasPath, (const ObjRef* obj, bool orSeed))                                      \
  X(126, bool, HasSolvedFOV, (const ObjRef* obj))                                              \
  X(127, int, GetPathKey, (const ObjRef* obj, int f, HexKey* out, int which))                  \
  X(128, int, GetSolvedFOVKey, (const ObjRef* obj, int f, double* fov))                        \
  X(129, int, GetSolvedFOVFlag, (const ObjRef* obj, int f))                                    \
  X(130, void, GetLensAt, (const ObjRef* obj, int f, LensParams* out))                         \
  X(131, double, GetQuadratic, (const ObjRef* obj))                                            \
  X(132, double, GetCubic, (const ObjRef* obj))                                                \
  X(133, double, GetQuartic, (const ObjRef* obj))                                              \
  X(134, Point, GetLensCenter, (const ObjRef* obj))                                            \
  X(135, double, GetEccentricity, (const ObjRef* obj))                                         \
  X(136, double, GetZoomSquashFOV, (const ObjRef* obj))                                        \
  X(137, double, GetZoomSquashSlope, (const ObjRef* obj))                                      \
  X(138, double, GetSolvedRolling, (const ObjRef* obj))                                        \
  X(139, double, GetAdvLensParamAt, (int i, const ObjRef* obj, int f))                         \
  X(140, double, GetAnamorphicDistanceAt, (const ObjRef* obj, int f))                          \
  X(141, int, SelectedCount, ())                                                               \
  X(142, int, GetSelected, (int i))                                                            \
  X(143, bool, IsSelected, (const int* trk))                                                   \
  X(144, int, GetAxisLocks, (const int* trk))                                                  \
  X(145, Vector, GetLockPos, (const int* trk))                                                 \
  X(146, int, GetOpposite, (const int* trk))                                                   \
  X(147, Vector, GetSolvedPos3D, (const int* trk))                                             \
  X(148, int, GetFramePos3D, (const int* trk, int j, Vector* out))                             \
  X(149, int, FramePos3DCount, (const int* trk))                                               \
  X(150, double, GetTrackerError, (const int* trk))                                            \
  X(151, int, IsSolved, (const int* trk))                                                      \
  X(152, int, GetWantFar, (const int* trk))                                                    \
  X(153, int, GetGotFar, (const int* trk))                                                     \
  X(154, int, IsZWT, (const int* trk))                                                         \
  X(155, double, GetTrackerWeightAt, (const int* trk, int f))                                  \
  X(156, bool, HasWeightKeys, (const int* trk))                                                \
  X(157, double, GetShotStereoParamAt, (int axis, int shot, int f))                            \
  X(158, int, FindShotStereoParamKey, (int axis, int shot, int f))

// Many of these pair with a read above under the matching name, for example SetQuadratic (170)
// with GetQuadratic (131), so a change to the arguments or meaning of one usually needs the other
// changed too. The list does not hold every operation that writes: ApplyObjectTransform (199) and
// slots 204 to 208 are in other lists. A class that overrides only the write lists therefore has
// to deal with those separately, as LeafPhase does by refusing 204 to 208 as well. A new write
// belongs here only if its slot number falls in this run.
#define QM_PHASE_SCENE_WRITES_B2(X)                                                            \
  X(159, void, ResetSolution, (int mode))                                                      \
  X(160, void, SetShotRate, (int shot, double v))                                              \
  X(161, void, SetBiasTime, (int shot, double v))                                              \
  X(162, void, SetSolveBegin, (const ObjRef* obj, int v))                                      \
  X(163, void, SetSolveEnd, (const ObjRef* obj, int v))                                        \
  X(164, void, SetRMSError, (const ObjRef* obj, double v))                                     \
  X(165, void, SetPathKey, (const ObjRef* obj, int f, const HexKey* key, int flag))            \
  X(166, void, SetSolvedFOVKey, (const ObjRef* obj, int f, int state, double fov))             \
  X(167, void, SetSolvedFOVFlag, (const ObjRef* obj, int f, int keyType))                      \
  X(168, void, ClearSolvedPath, (const ObjRef* obj))                                           \
  X(169, void, ClearSolvedFOV, (const ObjRef* obj))                                            \
  X(170, void, SetQuadratic, (const ObjRef* obj, double v))                                    \
  X(171, void, SetCubic, (const ObjRef* obj, double v))                                        \
  X(172, void, SetQuartic, (const ObjRef* obj, double v))                                      \
  X(173, void, SetLensCenter, (const ObjRef* obj, double x, double y))                         \
  X(174, void, SetEccentricity, (const ObjRef* obj, double v))                                 \
  X(175, void, SetZoomSquashFOV, (const ObjRef* obj, double v))                                \
  X(176, void, SetZoomSquashSlope, (const ObjRef* obj, double v))                              \
  X(177, void, SetSolvedRolling, (const ObjRef* obj, double v))                                \
  X(178, void, MakeAdvLensParamChannel, (int i, const ObjRef* obj))                            \
  X(179, void, SetAdvLensParamKey, (int i, const ObjRef* obj, int f, double v))                \
  X(180, void, MakeAnamorphicDistanceChannel, (const ObjRef* obj))                             \
  X(181, void, SetAnamorphicDistanceKey, (const ObjRef* obj, int f, double v))                 \
  X(182, void, SetSelected, (const int* trk, bool on))                                         \
  X(183, void, ClearSelection, ())                                                             \
  X(184, void, SetAxisLocks, (const int* trk, int bits))                                       \
  X(185, void, SetLockPos, (const int* trk, const Vector* pos))                                \
  X(186, void, SetOpposite, (const int* trk, const int* opposite))                             \
  X(187, void, SetSolvedPos3D, (const int* trk, const Vector* pos, int state))                 \
  X(188, void, SetFramePos3D, (const int* trk, int j, const Vector* pos, int flag))            \
  X(189, void, ClearFramePos3D, (const int* trk))                                              \
  X(190, void, SetTrackerError, (const int* trk, double v))                                    \
  X(191, void, SetWantFar, (const int* trk, int v))                                            \
  X(192, void, SetGotFar, (const int* trk, int v))                                             \
  X(193, void, SetZWT, (const int* trk, int v))                                                \
  X(194, void, SetWeightKeys, (const int* trk, double factor))                                 \
  X(195, void, SetShotStereoParamKey, (int axis, int shot, double v))                          \
  X(196, void, InterpolatePath, (const ObjRef* obj, int which, int flag))                      \
  X(197, void, InterpolateFOV, (const ObjRef* obj))                                            \
  X(198, void, UpdateObjectZWTs, (const ObjRef* obj))

// This list comes last in the combined B list, so that reads, writes, reads, writes and these two
// expand as slots 103 to 200 without a gap. It is separate from the write lists although
// ApplyObjectTransform changes the scene: a class that expands only the write lists neither
// declares nor overrides it. GetOppositeObject returns an ObjRef by value, so "no object" is a row
// of -1 inside the result and not a null pointer.
#define QM_PHASE_SCENE_OBJECT_SLOTS_B(X)                                                       \
  X(199, void, ApplyObjectTransform,                                                           \
    (const ObjRef* obj, int f, const Transform* xf, int mode, double scale))                   \
  X(200, ObjRef, GetOppositeObject, (const ObjRef* obj))

// The write slots (118-119, 159-198) are lists of their own, so the
// classes that write the live scene can override just them.
#define QM_PHASE_SCENE_SLOTS_B(X)                                                    \
  QM_PHASE_SCENE_READS_B1(X) QM_PHASE_SCENE_WRITES_B1(X) QM_PHASE_SCENE_READS_B2(X) \
  QM_PHASE_SCENE_WRITES_B2(X) QM_PHASE_SCENE_OBJECT_SLOTS_B(X)

// Slots 201-203 (the path and FOV filters) have shared bodies and sit between the lists.
#define QM_PHASE_SCENE_SLOTS_C(X)                                                              \
  X(204, void, SmoothTrackerFramePos, (const int* trk))                                        \
  X(205, void, UpdateZWT, (const int* trk))                                                    \
  X(206, void, UpdateZWT360, (const int* trk))                                                 \
  X(207, void, UpdateZWTStereo, (const int* trk, const int* opposite))                         \
  X(208, void, DeriveStereoPartner,                                                            \
    (int shot, int first, int last, int direction, int store, int mode))
