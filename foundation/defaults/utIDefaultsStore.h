#pragma once
// Typed user defaults addressed by a section and an entry name: presence tests, reads with a
// default and writes of strings, bools, ints and doubles.

#include <string>

// An empty argument that only selects an overload by the type it names.
template <class T>
struct utTypeTag {};

class utIDefaultsStore {
 public:
  virtual ~utIDefaultsStore() = default;

  virtual bool HasString(utTypeTag<std::wstring>, const std::wstring& section,
                         const std::wstring& entry) const = 0;
  virtual bool HasInt(utTypeTag<int>, const std::wstring& section,
                      const std::wstring& entry) const = 0;
  virtual bool HasBool(utTypeTag<bool>, const std::wstring& section,
                       const std::wstring& entry) const = 0;
  virtual bool HasDouble(utTypeTag<double>, const std::wstring& section,
                         const std::wstring& entry) const = 0;

  virtual std::wstring GetString(const std::wstring& section, const std::wstring& entry,
                                 const std::wstring& defaultValue) const = 0;
  virtual bool GetBool(const std::wstring& section, const std::wstring& entry,
                       const bool& defaultValue) const = 0;
  virtual int GetInt(const std::wstring& section, const std::wstring& entry,
                     const int& defaultValue) const = 0;
  virtual double GetDouble(const std::wstring& section, const std::wstring& entry,
                           const double& defaultValue) const = 0;

  virtual bool SetString(const std::wstring& section, const std::wstring& entry,
                         const std::wstring& value) = 0;
  virtual void SetBool(const std::wstring& section, const std::wstring& entry,
                       const bool& value) = 0;
  virtual void SetInt(const std::wstring& section, const std::wstring& entry,
                      const int& value) = 0;
  virtual void SetDouble(const std::wstring& section, const std::wstring& entry,
                         const double& value) = 0;
};
